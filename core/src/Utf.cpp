#include "tvl/Utf.h"

#include "tvl/Cp1252.h"

namespace tvl {
namespace {

// The surrogate that the first three bytes encode, or 0 when they encode none.
char16_t EncodedSurrogate(std::string_view bytes) {
  if (bytes.size() < 3) return 0;
  const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]),
             b2 = static_cast<unsigned char>(bytes[2]);
  if (b0 != 0xED || b1 < 0xA0 || b1 > 0xBF || (b2 & 0xC0) != 0x80) return 0;
  return static_cast<char16_t>(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
}

std::u16string ToUtf16(std::string_view utf8, bool surrogates) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (surrogates) {
      if (const char16_t s = EncodedSurrogate(utf8.substr(i)); s != 0) {
        out.push_back(s);
        i += 3;
        continue;
      }
    }
    const std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    const std::optional<char32_t> cp =
        i + len <= utf8.size() ? SingleUtf8CodePoint(utf8.substr(i, len)) : std::nullopt;
    if (!cp) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    if (*cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((*cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((*cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(*cp));
    }
    i += len;
  }
  return out;
}

std::string ToUtf8(std::u16string_view utf16, bool surrogates) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF && !surrogates) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) { return ToUtf16(utf8, false); }
std::string Utf16ToUtf8(std::u16string_view utf16) { return ToUtf8(utf16, false); }
std::string Utf16ToWtf8(std::u16string_view utf16) { return ToUtf8(utf16, true); }
std::u16string Wtf8ToUtf16(std::string_view wtf8) { return ToUtf16(wtf8, true); }

}  // namespace tvl
