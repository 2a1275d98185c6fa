// The text policy of the programs, in one place: in which code page the texts of a log's entries
// are read, how Windows decodes each such code page, and which character stands between hours
// and minutes of a backup date. Both viewers and tvldump take it from ChooseTextPolicy.
//
// The texts of a log are 8-bit text in the ANSI code page of the Windows that wrote it; the
// program's own German texts are Windows-1252. A CodePage decodes text as Windows does:
//   single-byte pages (874, 1250 ... 1258): one character a byte, the bytes a page leaves
//     undefined as Windows decodes them (a C1 control, or a character of the private use area);
//   double-byte pages (932, 936, 949, 950): a lead byte and the byte after it are one character
//     (the page's default character, U+30FB in 932 and "?" in the others, where the pair stands
//     for none); a lead byte at the end of a text or before a zero byte is the default character
//     alone; any other byte is one character; with the characters that Windows alone defines;
//   UTF-8 (65001, the ANSI code page of a Windows set to use UTF-8 everywhere): each byte that
//     begins no well-formed sequence is U+FFFD.
// The system's own decoder (System.h) gives the characters; the rules above are the program's.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvl {

// The single-byte ANSI code pages of Windows: Thai and 1250 to 1258.
inline constexpr std::array<int, 10> SingleByteCodePages = {874,  1250, 1251, 1252, 1253,
                                                            1254, 1255, 1256, 1257, 1258};
// The double-byte ANSI code pages: Japanese, Simplified Chinese, Korean, Traditional Chinese.
inline constexpr std::array<int, 4> DoubleByteCodePages = {932, 936, 949, 950};
// UTF-8, the ANSI code page of a Windows that uses it everywhere.
inline constexpr int Utf8CodePage = 65001;

// Whether number is one of the code pages above: one that a log's texts can be read in.
bool IsEntryCodePage(int number);

// The ANSI code page that Windows has for the language and region of a POSIX locale name
// ("language[_TERRITORY][.codeset][@modifier]"): 1250 for pl_PL, 1251 for ru_RU, 932 for ja_JP and
// so on; 1252 for C, POSIX, Western languages and every language for which Windows has none.
int AnsiCodePageOfLocale(std::string_view locale);

class CodePage {
 public:
  // Windows-1252, built in.
  static const CodePage& Windows1252();
  // The code page number as Windows decodes it, made once for the whole program from the system's
  // decoder; null when number is none of IsEntryCodePage's or the system cannot decode it.
  // Throws std::bad_alloc when its table cannot be made (a later call tries again).
  static const CodePage* Get(int number);

  int Number() const { return number_; }
  // Each byte decodes to exactly one UTF-16 code unit.
  bool SingleByte() const { return kind_ == Kind::SingleByte; }

  // The code unit of one byte. REQUIRES: SingleByte().
  char16_t Unicode(unsigned char byte) const { return bytes_[byte]; }
  // Decodes text into out, which must have room for text.size() code units. REQUIRES: SingleByte().
  void Decode(std::string_view text, char16_t* out) const;

  void AppendUtf16(std::string_view text, std::u16string& out) const;
  std::u16string ToUtf16(std::string_view text) const;
  void AppendUtf8(std::string_view text, std::string& out) const;

  // The byte that stands alone for c in this code page, or nothing when c takes two bytes here
  // or none.
  std::optional<char> EncodeByte(char32_t c) const;

 private:
  enum class Kind { SingleByte, DoubleByte, Utf8 };
  CodePage(int number, Kind kind) : number_(number), kind_(kind) {}
  static CodePage MakeWindows1252();
  static std::optional<CodePage> FromSystem(int number);

  int number_;
  Kind kind_;
  std::array<char16_t, 256> bytes_{};  // the character of each byte that stands alone
  std::array<bool, 256> lead_{};       // double-byte: the lead bytes
  char16_t defaultUnit_ = u'?';        // double-byte: the default character
  std::vector<char16_t> pairs_;        // double-byte: by lead << 8 | trail
};

// The time separator that the entries' code page gives a regional settings' character: that
// character where it is one byte of page, else ':' (nothing from the regional settings included).
char SeparatorInCodePage(const CodePage& page, std::optional<char32_t> regional);

// What the programs read the entries' texts with.
struct TextPolicy {
  const CodePage* entries;  // the code page of the entries' texts
  char timeSeparator;       // between hours and minutes of a backup date: one byte of *entries
};

// What a program asks for. A viewer asks for nothing: the system decides.
struct TextChoice {
  int codePage = 0;                          // 0: the system's (below)
  std::optional<std::string> timeSeparator;  // one character, UTF-8; none: the regional settings'
};

// The text policy. The code page is the one asked for, else the system's ANSI code page
// (Windows: its own; elsewhere the one Windows has for the user's locale of characters), where
// that is one of ours and the system can decode it, else Windows-1252. The time separator is the
// one asked for, which must be one byte of that code page; else the regional settings' character,
// where it is one byte of that code page, else ':'. Nothing, with problem set (German, UTF-8),
// when what was asked for cannot be: a code page the system cannot decode, a separator that is
// not one character or takes more than one byte. What the system decides never fails. Reads the
// regional settings only when no separator is asked for. Throws std::bad_alloc.
std::optional<TextPolicy> ChooseTextPolicy(const TextChoice& choice, std::string* problem = nullptr);

}  // namespace tvl
