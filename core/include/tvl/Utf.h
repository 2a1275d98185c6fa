// UTF-8 and UTF-16: every encoding and decoding of them in the programs lives here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tvl {

// Writes the UTF-8 of the scalar value c (below U+110000, no surrogate) to out: 1 to 4 bytes,
// the count returned. A surrogate is written as UTF-8 would write its value (WTF-8).
constexpr std::size_t EncodeUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

void AppendUtf8(char32_t c, std::string& out);

// The length of the well-formed UTF-8 sequence (RFC 3629) that begins at p, or 0 when none does.
std::size_t Utf8SequenceLength(const unsigned char* p, const unsigned char* end);
// The scalar value of the well-formed sequence of length bytes at p.
char32_t DecodeUtf8Sequence(const unsigned char* p, std::size_t length);

// The one scalar value that utf8 encodes, or nothing when it is not exactly one well-formed
// UTF-8 sequence.
std::optional<char32_t> SingleUtf8CodePoint(std::string_view utf8);

// Each byte that begins no well-formed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
void AppendUtf8AsUtf16(std::string_view utf8, std::u16string& out);
// An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
void AppendUtf16AsUtf8(std::u16string_view utf16, std::string& out);

// WTF-8: UTF-8 that also carries unpaired surrogates (each as the three bytes UTF-8 would give
// it), so that every UTF-16 string, a Windows file name with a lone surrogate among them, comes
// back unchanged. Well-formed UTF-16 gives plain UTF-8.
std::string Utf16ToWtf8(std::u16string_view utf16);
// The reverse: as Utf8ToUtf16, but a surrogate's three bytes become that surrogate.
std::u16string Wtf8ToUtf16(std::string_view wtf8);

}  // namespace tvl
