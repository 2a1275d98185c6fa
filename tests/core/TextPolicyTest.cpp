// The text policy: code pages decoded as Windows decodes them (Windows-1252 built in, the others
// from the system's decoder with Windows' own rules), the code page and time separator a program
// reads the entries with, and UTF-8 and WTF-8.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "LogWriter.h"
#include "tvl/EntryPresentation.h"
#include "tvl/System.h"
#include "tvl/TextPolicy.h"
#include "tvl/Utf.h"

namespace tvl {
namespace {

using testing::MakeEntry;

TEST(Windows1252Test, DecodesTheWindowsTable) {
  const CodePage& page = CodePage::Windows1252();
  const struct {
    unsigned char byte;
    char16_t unicode;
    const char* utf8;
  } cases[] = {
      {0x00, 0x0000, std::string_view("\0", 1).data()},
      {0x41, 0x0041, "A"},
      {0x80, 0x20AC, "\u20AC"},
      {0x81, 0x0081, "\u0081"},
      {0x8D, 0x008D, "\u008D"},
      {0x8F, 0x008F, "\u008F"},
      {0x90, 0x0090, "\u0090"},
      {0x9D, 0x009D, "\u009D"},
      {0x9F, 0x0178, "\u0178"},
      {0xA0, 0x00A0, "\u00A0"},
      {0xFC, 0x00FC, "\u00FC"},
      {0xFF, 0x00FF, "\u00FF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(page.Unicode(c.byte), c.unicode);
    std::string utf8;
    page.AppendUtf8(std::string(1, static_cast<char>(c.byte)), utf8);
    EXPECT_EQ(utf8, c.byte == 0 ? std::string("\0", 1) : std::string(c.utf8));
    EXPECT_EQ(page.EncodeByte(c.unicode), static_cast<char>(c.byte));
  }
  EXPECT_EQ(page.EncodeByte(U'\u2603'), std::nullopt);
  EXPECT_EQ(page.EncodeByte(U'\u0100'), std::nullopt);
}

TEST(Windows1252Test, LongTextsDecodeLikeSingleBytes) {
  // Every byte value, inside ASCII runs of every alignment and length.
  const CodePage& page = CodePage::Windows1252();
  for (std::size_t lead = 0; lead < 9; ++lead) {
    for (int b = 0; b < 256; ++b) {
      std::string text(lead, 'a');
      text.push_back(static_cast<char>(b));
      text += "0123456789abcdefg";
      const std::u16string got = page.ToUtf16(text);
      ASSERT_EQ(got.size(), text.size());
      for (std::size_t i = 0; i < text.size(); ++i) {
        ASSERT_EQ(got[i], page.Unicode(static_cast<unsigned char>(text[i]))) << "lead " << lead << " byte " << b;
      }
    }
  }
}

TEST(Windows1252Test, FixedTextsDecodeToGerman) {
  const EntryTexts t = DescribeEntry(MakeEntry(lkRegKeyCreated,
                                               "HKLM\\Gr\xF6\xDF"
                                               "e"),
                                     ':');
  std::string action, data;
  CodePage::Windows1252().AppendUtf8(t.ActionText, action);
  CodePage::Windows1252().AppendUtf8(t.DataText1, data);
  EXPECT_EQ(action, "Registryschlüssel erstellt");
  EXPECT_EQ(data, "HKLM\\Größe");
  EXPECT_EQ(CodePage::Windows1252().ToUtf16(t.ActionText), u"Registryschlüssel erstellt");
}

// Each system decodes every single-byte code page of ours as Windows does, the bytes the code
// page leaves undefined included; these bytes are where systems could differ.
TEST(CodePageTest, EverySystemDecodesAsWindowsDoes) {
  const struct {
    int codePage;
    unsigned char byte;
    char16_t unit;
  } cases[] = {
      {874, 0xA1, 0x0E01},  {874, 0x81, 0x0081},  {874, 0xDB, 0xF8C1},  {874, 0xFF, 0xF8C8},
      {1250, 0xB3, 0x0142}, {1250, 0x9C, 0x015B}, {1250, 0xE6, 0x0107}, {1250, 0x9F, 0x017A},
      {1250, 0x81, 0x0081}, {1251, 0xC0, 0x0410}, {1251, 0x98, 0x0098}, {1252, 0x80, 0x20AC},
      {1252, 0x8D, 0x008D}, {1253, 0xC1, 0x0391}, {1253, 0xAA, 0xF8F9}, {1253, 0xFF, 0xF8FB},
      {1254, 0xF0, 0x011F}, {1254, 0x9E, 0x009E}, {1255, 0xE0, 0x05D0}, {1255, 0xCA, 0x05BA},
      {1255, 0xD9, 0xF88D}, {1255, 0xFF, 0xF896}, {1256, 0xC7, 0x0627}, {1256, 0x81, 0x067E},
      {1257, 0xE0, 0x0105}, {1257, 0xA1, 0xF8FC}, {1257, 0xA5, 0xF8FD}, {1258, 0xCC, 0x0300},
      {1258, 0xD2, 0x0309}, {1258, 0x8A, 0x008A},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.codePage << " byte " << std::hex << int{c.byte});
    const CodePage* page = CodePage::Get(c.codePage);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->SingleByte());
    EXPECT_EQ(page->Unicode(c.byte), c.unit);
    EXPECT_EQ(page->EncodeByte(c.unit), static_cast<char>(c.byte));
  }
  for (const int number : SingleByteCodePages) {
    SCOPED_TRACE(number);
    const CodePage* page = CodePage::Get(number);
    ASSERT_NE(page, nullptr);
    for (int b = 0; b < 0x80; ++b) EXPECT_EQ(page->Unicode(static_cast<unsigned char>(b)), b);
  }
  // The system's own 1252 is the built-in one, where it decodes a byte at all.
  const std::unique_ptr<SystemDecoder> system1252 = OpenSystemDecoder(1252);
  ASSERT_NE(system1252, nullptr);
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    if (const std::optional<char16_t> unit = system1252->DecodeOne(std::string_view(&byte, 1))) {
      EXPECT_EQ(*unit, CodePage::Windows1252().Unicode(static_cast<unsigned char>(b))) << b;
    }
  }
  EXPECT_EQ(CodePage::Get(4711), nullptr);
  EXPECT_EQ(CodePage::Get(1200), nullptr);
}

// The double-byte ANSI code pages decode text as Windows does on every system: pairs, bytes that
// are characters alone, the characters Windows alone defines (where iconv has none), and a lead
// byte at the end of a text, before a zero byte or before a byte that makes no character.
TEST(CodePageTest, DoubleBytePagesDecodeAsWindowsDoes) {
  const struct {
    int codePage;
    std::string_view bytes;
    std::u16string_view text;
  } cases[] = {
      {932, "\x93\x8C\x8B\x9E", u"東京"},
      {932, "A\xB1\xA0\xFD\x80", u"Aｱ\uF8F0\uF8F1\u0080"},
      {932, "\xF0\x40\xF9\xFC", u"\uE000\uE757"},
      {932, "\x93\x8C\x93", u"東\u30FB"},
      {932, std::string_view("\x93\0B", 3), std::u16string_view(u"\u30FB\0B", 3)},
      {932, "\x81\x20x", u"\u30FBx"},
      {936, "\xB1\xB1\xBE\xA9", u"北京"},
      {936, "\x80\xFF\xA1\x40\xB1", u"€\uF8F5\uE4C6?"},
      {949, "\xBC\xAD\xBF\xEF", u"서울"},
      {949, "\x80\xC9\xA1\xFE\xFE\xFF", u"\u0080\uE000\uE0BB\uF8F7"},
      {950, "\xA5\x78\xA5\x5F", u"台北"},
      {950, "\x81\x40\xF9\xF9\xFF\xA5", u"\uEEB8\u2550\uF8F8?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.codePage << " " << ::testing::PrintToString(c.bytes));
    const CodePage* page = CodePage::Get(c.codePage);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->SingleByte());
    EXPECT_EQ(page->ToUtf16(c.bytes), c.text);
    std::string utf8;
    page->AppendUtf8(c.bytes, utf8);
    EXPECT_EQ(utf8, Utf16ToUtf8(c.text));
  }
}

// Windows' ANSI code page for the language and region of a POSIX locale name.
TEST(CodePageTest, LocalesNameTheAnsiCodePageOfWindows) {
  const struct {
    std::string_view locale;
    int codePage;
  } cases[] = {
      {"pl_PL.UTF-8", 1250},
      {"cs_CZ", 1250},
      {"sr_RS@latin", 1250},
      {"ru_RU.UTF-8", 1251},
      {"uk_UA.KOI8-U", 1251},
      {"sr_RS", 1251},
      {"el_GR.UTF-8", 1253},
      {"tr_TR.UTF-8", 1254},
      {"az_AZ", 1254},
      {"uz_UZ@cyrillic", 1251},
      {"he_IL.UTF-8", 1255},
      {"ar_EG.UTF-8", 1256},
      {"ar_SA", 1256},
      {"fa_IR", 1256},
      {"lt_LT.UTF-8", 1257},
      {"lv_LV", 1257},
      {"et_EE", 1257},
      {"vi_VN", 1258},
      {"th_TH.UTF-8", 874},
      {"ja_JP.UTF-8", 932},
      {"ja_JP.eucJP", 932},
      {"ja", 932},
      {"zh_CN.UTF-8", 936},
      {"zh_SG", 936},
      {"ko_KR.UTF-8", 949},
      {"zh_TW.UTF-8", 950},
      {"zh_HK", 950},
      {"zh_TW@radical", 950},
      {"de_DE.UTF-8", 1252},
      {"en_US", 1252},
      {"fi_FI@euro", 1252},
      {"C", 1252},
      {"C.UTF-8", 1252},
      {"POSIX", 1252},
      {"", 1252},
      {"hi_IN", 1252},
      {"PL_pl", 1250},
      {"plx_PL", 1252},
      {"zhx_TW", 1252},
  };
  for (const auto& c : cases) EXPECT_EQ(AnsiCodePageOfLocale(c.locale), c.codePage) << c.locale;
}

#ifndef _WIN32
// On Linux the entries' code page is the one Windows has for the locale that LC_ALL names, else
// LC_CTYPE, else LANG; an empty variable names none.
TEST(CodePageTest, LinuxTakesTheCodePageOfTheUsersLocale) {
  const struct {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    int codePage;
  } cases[] = {
      {"ru_RU.UTF-8", "ja_JP.UTF-8", "pl_PL.UTF-8", 1251},
      {nullptr, "ja_JP.UTF-8", "pl_PL.UTF-8", 932},
      {"", "", "pl_PL.UTF-8", 1250},
      {nullptr, nullptr, "ko_KR.UTF-8", 949},
      {"C", nullptr, "ko_KR.UTF-8", 1252},
      {nullptr, nullptr, nullptr, 1252},
  };
  const char* const names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i) {
    if (const char* v = std::getenv(names[i])) saved[i] = v;
  }
  for (const auto& c : cases) {
    const char* const values[] = {c.lcAll, c.lcCtype, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i] != nullptr) {
        ::setenv(names[i], values[i], 1);
      } else {
        ::unsetenv(names[i]);
      }
    }
    EXPECT_EQ(ChooseTextPolicy({})->entries->Number(), c.codePage) << c.codePage;
  }
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) {
      ::setenv(names[i], saved[i]->c_str(), 1);
    } else {
      ::unsetenv(names[i]);
    }
  }
}
#endif

TEST(CodePageTest, DecodesTextToUtf16AndUtf8) {
  const CodePage* polish = CodePage::Get(1250);
  ASSERT_NE(polish, nullptr);
  EXPECT_EQ(polish->ToUtf16("Zak\xB3"
                            "ad, warto\x9C\xE6, \xA3\xF3"
                            "d\x9F"),
            u"Zakład, wartość, Łódź");
  std::string utf8 = "> ";
  polish->AppendUtf8(
      "\xA3\xF3"
      "d\x9F \x81",
      utf8);
  EXPECT_EQ(utf8, "> Łódź \xC2\x81");
  EXPECT_EQ(CodePage::Windows1252().ToUtf16("Zak\xB3"
                                            "ad"),
            u"Zak³ad");
}

// A log written on a Windows that uses UTF-8 as its ANSI code page holds UTF-8: decoded as UTF-8,
// each byte that begins no well-formed sequence U+FFFD.
TEST(CodePageTest, Utf8PageDecodesUtf8) {
  const CodePage* page = CodePage::Get(Utf8CodePage);
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->SingleByte());
  EXPECT_EQ(page->ToUtf16("\xC5\x81\xC3\xB3" "d\xC5\xBA \xE6\x9D\xB1"), u"Łódź 東");
  EXPECT_EQ(page->ToUtf16("a\xFC" "b\xE2\x82" "c\xED\xA0\x80"), u"a\uFFFDb\uFFFD\uFFFDc\uFFFD\uFFFD\uFFFD");
  std::string utf8;
  page->AppendUtf8("\xF0\x9F\x98\x80", utf8);
  EXPECT_EQ(utf8, "\xF0\x9F\x98\x80");
}

// The time separator is one byte of the entries' code page: the one asked for, which must be; the
// regional settings' character where it is, else ':'.
TEST(TextPolicyTest, TheTimeSeparatorIsOneByteOfTheCodePage) {
  const struct {
    int codePage;
    const char* asked;
    std::optional<char> separator;  // nothing: refused
  } cases[] = {
      {1252, ":", ':'},     {1252, ".", '.'},          {1252, "\u00B7", '\xB7'}, {1250, "\u00B7", '\xB7'},
      {1250, "\u0142", '\xB3'}, {1252, "\u0142", {}},     {1250, "\u00B3", {}},  {932, ".", '.'},
      {932, ":", ':'},      {932, "h", 'h'},           {932, "\uFF71", '\xB1'},  {932, "\u6642", {}},
      {936, ".", '.'},      {949, ":", ':'},           {950, "-", '-'},       {65001, ":", ':'},
      {65001, "\u00B7", {}}, {1252, "ab", {}},          {1252, "", {}},        {1252, "\xFF", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.codePage << " " << c.asked);
    std::string problem;
    const std::optional<TextPolicy> policy = ChooseTextPolicy({c.codePage, std::string(c.asked)}, &problem);
    if (c.separator) {
      ASSERT_TRUE(policy.has_value()) << problem;
      EXPECT_EQ(policy->entries->Number(), c.codePage);
      EXPECT_EQ(policy->timeSeparator, *c.separator);
    } else {
      EXPECT_FALSE(policy.has_value());
      EXPECT_EQ(problem, "Zeittrenner muss ein Zeichen sein, das in Windows-" + std::to_string(c.codePage) +
                             " ein Byte ist: " + c.asked);
    }
  }
  const struct {
    int codePage;
    std::optional<char32_t> regional;
    char separator;
  } regional[] = {
      {1252, U':', ':'},      {1252, U'.', '.'},     {1252, U'\u00B7', '\xB7'}, {1250, U'\u00B7', '\xB7'},
      {1250, U'\u00B3', ':'}, {932, U'\u6642', ':'}, {932, U'.', '.'},        {65001, U'\u00B7', ':'},
      {1252, std::nullopt, ':'},
  };
  for (const auto& c : regional) {
    SCOPED_TRACE(::testing::Message() << c.codePage << " regional " << (c.regional ? int(*c.regional) : -1));
    EXPECT_EQ(SeparatorInCodePage(*CodePage::Get(c.codePage), c.regional), c.separator);
  }
  std::string problem;
  EXPECT_FALSE(ChooseTextPolicy({4711, std::string(":")}, &problem).has_value());
  EXPECT_EQ(problem, "Codepage 4711 kann hier nicht gelesen werden");
}

TEST(UtfTest, Wtf8CarriesLoneSurrogatesBothWays) {
  const struct {
    std::u16string utf16;
    std::string wtf8;
  } cases[] = {
      {u"M\u00FCller", "M\xC3\xBCller"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string(u"x") + char16_t{0xD800} + u"y", "x\xED\xA0\x80y"},
      {std::u16string(1, char16_t{0xDFFF}), "\xED\xBF\xBF"},
      {std::u16string(1, char16_t{0xDC00}) + char16_t{0xD800}, "\xED\xB0\x80\xED\xA0\x80"},  // reversed pair
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wtf8);
    EXPECT_EQ(Utf16ToWtf8(c.utf16), c.wtf8);
    EXPECT_EQ(Wtf8ToUtf16(c.wtf8), c.utf16);
  }
  // Plain UTF-8 has no surrogates: there they stay replaced.
  EXPECT_EQ(Utf8ToUtf16("x\xED\xA0\x80"), u"x\uFFFD\uFFFD\uFFFD");
}

}  // namespace
}  // namespace tvl
