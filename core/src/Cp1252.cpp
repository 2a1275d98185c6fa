/*
 * Converts between Windows-1252 and Unicode and reads a single UTF-8 character. The table is built
 * at compile time from the 32 bytes that differ from Latin-1. Whole texts are passed to
 * CodePage::Windows1252, whose own table is filled through Cp1252ToUnicode; that function must
 * therefore read the table here and not go through CodePage.
 */
#include "tvl/Cp1252.h"

#include <array>

#include "tvl/CodePage.h"

namespace tvl {
namespace {

// 0x80 ... 0x9F; everything else maps to the code point of the same value.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr std::array<char16_t, 256> MakeTable() {
  std::array<char16_t, 256> t{};
  for (std::size_t b = 0; b < 256; ++b) {
    t[b] = (b >= 0x80 && b <= 0x9F) ? HighControls[b - 0x80] : static_cast<char16_t>(b);
  }
  return t;
}

constexpr std::array<char16_t, 256> Table = MakeTable();

}  // namespace

char16_t Cp1252ToUnicode(unsigned char byte) { return Table[byte]; }

void Cp1252ToUtf16(std::string_view text, char16_t* out) { CodePage::Windows1252().Decode(text, out); }

std::u16string Cp1252ToUtf16(std::string_view text) { return CodePage::Windows1252().ToUtf16(text); }

void AppendCp1252AsUtf8(std::string_view text, std::string& out) {
  CodePage::Windows1252().AppendUtf8(text, out);
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendCp1252AsUtf8(text, out);
  return out;
}

std::optional<char32_t> SingleUtf8CodePoint(std::string_view utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  if (n == 0) return std::nullopt;
  if (p[0] < 0x80) return n == 1 ? std::optional<char32_t>(p[0]) : std::nullopt;
  std::size_t len = 0;
  char32_t c = 0;
  // C0 and C1 are left out, as they could only begin overlong forms; such a lead byte leaves len
  // at 0.
  if (p[0] >= 0xC2 && p[0] <= 0xDF) {
    len = 2;
    c = p[0] & 0x1Fu;
  } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
    len = 3;
    c = p[0] & 0x0Fu;
  } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
    len = 4;
    c = p[0] & 0x07u;
  }
  if (len == 0 || n != len) return std::nullopt;
  for (std::size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (p[i] & 0x3Fu);
  }
  const char32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
  // Refuses what the lead byte alone lets through: E0 80 AF gives 2F, below 800, and ED A0 80
  // gives the surrogate D800.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return c;
}

std::optional<char> UnicodeToCp1252(char32_t codePoint) {
  // These ranges have the same value in both; the rest is searched in HighControls, so U+20AC at
  // index 0 gives byte 80.
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
    return static_cast<char>(static_cast<unsigned char>(codePoint));
  }
  for (std::size_t i = 0; i < HighControls.size(); ++i) {
    if (HighControls[i] == codePoint) return static_cast<char>(static_cast<unsigned char>(0x80 + i));
  }
  return std::nullopt;
}

}  // namespace tvl
