#include "tvl/CodePage.h"

#include <cstdint>
#include <cstring>

#include "tvl/Cp1252.h"
#include "tvl/System.h"
#include "tvl/Utf.h"

namespace tvl {
namespace {

std::array<char16_t, 256> Windows1252Table() {
  std::array<char16_t, 256> t{};
  for (std::size_t b = 0; b < t.size(); ++b) t[b] = Cp1252ToUnicode(static_cast<unsigned char>(b));
  return t;
}

void AppendUnitAsUtf8(char16_t u, std::string& out) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    const char two[2] = {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))};
    out.append(two, 2);
  } else {
    const char three[3] = {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (u & 0x3F))};
    out.append(three, 3);
  }
}

}  // namespace

const CodePage& CodePage::Windows1252() {
  static const CodePage page(1252, true, Windows1252Table());
  return page;
}

std::optional<CodePage> CodePage::FromSystem(int number) {
  if (!CodePageIsSingleByte(number)) {
    std::u16string probe;
    if (!DecodeCodePage(number, "A", probe)) return std::nullopt;
    return CodePage(number, false, {});
  }
  std::array<char16_t, 256> table{};
  std::u16string unit;
  for (std::size_t b = 0; b < table.size(); ++b) {
    unit.clear();
    const char byte = static_cast<char>(static_cast<unsigned char>(b));
    if (!DecodeCodePage(number, std::string_view(&byte, 1), unit) || unit.size() != 1) return std::nullopt;
    table[b] = unit[0];
  }
  return CodePage(number, true, table);
}

void CodePage::Decode(std::string_view text, char16_t* out) const {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Eight bytes at a time: a block without a byte from 0x80 up widens as it is (ASCII is the same
  // in every Windows code page).
  for (; i + 8 <= n; i += 8) {
    std::uint64_t block;
    std::memcpy(&block, in + i, sizeof block);
    if ((block & 0x8080808080808080ULL) == 0) {
      for (std::size_t k = 0; k < 8; ++k) out[i + k] = in[i + k];
    } else {
      for (std::size_t k = 0; k < 8; ++k) out[i + k] = table_[in[i + k]];
    }
  }
  for (; i < n; ++i) out[i] = table_[in[i]];
}

void CodePage::AppendUtf16(std::string_view text, std::u16string& out) const {
  if (!singleByte_) {
    (void)DecodeCodePage(number_, text, out);  // the code page was decodable when it was made
    return;
  }
  const std::size_t at = out.size();
  out.resize(at + text.size());
  Decode(text, out.data() + at);
}

std::u16string CodePage::ToUtf16(std::string_view text) const {
  std::u16string out;
  AppendUtf16(text, out);
  return out;
}

void CodePage::AppendUtf8(std::string_view text, std::string& out) const {
  if (!singleByte_) {
    out += Utf16ToUtf8(ToUtf16(text));
    return;
  }
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* run = p;  // ASCII runs are copied as they are
    while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
    out.append(run, p);
    if (p == end) break;
    AppendUnitAsUtf8(table_[static_cast<unsigned char>(*p++)], out);
  }
}

std::optional<char> CodePage::Encode(char32_t c) const {
  if (!singleByte_) return std::nullopt;
  for (std::size_t b = 0; b < table_.size(); ++b) {
    if (table_[b] == c) return static_cast<char>(static_cast<unsigned char>(b));
  }
  return std::nullopt;
}

char TimeSeparatorIn(const CodePage& codePage, char cp1252Separator) {
  const char16_t c = Cp1252ToUnicode(static_cast<unsigned char>(cp1252Separator));
  if (c < 0x80) return cp1252Separator;  // ASCII is the same in every Windows code page
  return codePage.Encode(c).value_or(':');
}

}  // namespace tvl
