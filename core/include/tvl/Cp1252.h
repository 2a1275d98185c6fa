// Windows-1252 text: the 8-bit code page of every text in an install log and of the program's own
// German texts. Decoding maps each byte to exactly one UTF-16 code unit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tvl {

// The Unicode code point of one Windows-1252 byte. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value; NUL maps to U+0000.
char16_t Cp1252ToUnicode(unsigned char byte);

// Decodes text into out, which must have room for text.size() code units.
void Cp1252ToUtf16(std::string_view text, char16_t* out);
std::u16string Cp1252ToUtf16(std::string_view text);

// Decodes text to UTF-8 and appends it to out.
void AppendCp1252AsUtf8(std::string_view text, std::string& out);
std::string Cp1252ToUtf8(std::string_view text);

// The one code point that utf8 encodes, or nothing when it is not exactly one well-formed UTF-8
// sequence.
std::optional<char32_t> SingleUtf8CodePoint(std::string_view utf8);

// The Windows-1252 byte of a code point, or nothing when the code page cannot represent it.
std::optional<char> UnicodeToCp1252(char32_t codePoint);

}  // namespace tvl
