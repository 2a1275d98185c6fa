// The 8-bit text of a log's entries is in the ANSI code page of the machine that wrote it; the
// program's own German texts are Windows-1252. A CodePage decodes such text to UTF-16 or UTF-8.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tvl {

// The single-byte Windows code pages that every system of ours can decode: Thai and 1250 to 1258.
inline constexpr std::array<int, 10> SingleByteCodePages = {874,  1250, 1251, 1252, 1253,
                                                            1254, 1255, 1256, 1257, 1258};

// The double-byte ANSI code pages of Windows: Japanese, Simplified Chinese, Korean, Traditional
// Chinese. A lead byte and the byte after it make one character.
inline constexpr std::array<int, 4> DoubleByteCodePages = {932, 936, 949, 950};

// Whether number is one of the ANSI code pages of Windows above.
bool IsWindowsAnsiCodePage(int number);

// The ANSI code page that Windows has for the language and region of a POSIX locale name
// ("language[_TERRITORY][.codeset][@modifier]"): 1250 for pl_PL, 1251 for ru_RU, 932 for ja_JP and
// so on; 1252 for C, POSIX, Western languages and every language for which Windows has none.
int AnsiCodePageOfLocale(std::string_view locale);

class CodePage {
 public:
  // Windows-1252, built in.
  static const CodePage& Windows1252();

  // The code page "number" as the system decodes it (System.h: DecodeCodePage). A single-byte
  // code page is read into a table, one byte at a time; any other (a double-byte ANSI code page
  // of Windows, UTF-8) is decoded by the system text by text. Nothing when the system cannot
  // decode the code page.
  static std::optional<CodePage> FromSystem(int number);

  int Number() const { return number_; }
  // Each byte decodes to exactly one UTF-16 code unit.
  bool SingleByte() const { return singleByte_; }

  // The code unit of one byte. REQUIRES: SingleByte().
  char16_t Unicode(unsigned char byte) const { return table_[byte]; }
  // Decodes text into out, which must have room for text.size() code units. REQUIRES: SingleByte().
  void Decode(std::string_view text, char16_t* out) const;

  void AppendUtf16(std::string_view text, std::u16string& out) const;
  std::u16string ToUtf16(std::string_view text) const;
  void AppendUtf8(std::string_view text, std::string& out) const;

  // The byte that stands for code point c, or nothing when the code page has none (or is not
  // single-byte).
  std::optional<char> Encode(char32_t c) const;

 private:
  CodePage(int number, bool singleByte, const std::array<char16_t, 256>& table)
      : number_(number), singleByte_(singleByte), table_(table) {}

  int number_;
  bool singleByte_;
  std::array<char16_t, 256> table_;
};

// A time separator given as a Windows-1252 byte, as it is to be written in text of codePage: the
// same character, or ':' when codePage has no byte for it.
char TimeSeparatorIn(const CodePage& codePage, char cp1252Separator);

}  // namespace tvl
