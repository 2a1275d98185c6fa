// Code pages decoded through the system, Windows-1252 built in, and WTF-8 for names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tvl/CodePage.h"
#include "tvl/Cp1252.h"
#include "tvl/System.h"
#include "tvl/Utf.h"

namespace tvl {
namespace {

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
    const std::optional<CodePage> page = CodePage::FromSystem(c.codePage);
    ASSERT_TRUE(page.has_value());
    EXPECT_TRUE(page->SingleByte());
    EXPECT_EQ(page->Unicode(c.byte), c.unit);
    EXPECT_EQ(page->Encode(c.unit), static_cast<char>(c.byte));
  }
  for (const int number : SingleByteCodePages) {
    SCOPED_TRACE(number);
    const std::optional<CodePage> page = CodePage::FromSystem(number);
    ASSERT_TRUE(page.has_value());
    for (int b = 0; b < 0x80; ++b) EXPECT_EQ(page->Unicode(static_cast<unsigned char>(b)), b);
  }
  const std::optional<CodePage> system1252 = CodePage::FromSystem(1252);
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(system1252->Unicode(static_cast<unsigned char>(b)),
              Cp1252ToUnicode(static_cast<unsigned char>(b)))
        << b;
  }
  EXPECT_FALSE(CodePage::FromSystem(4711).has_value());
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
    const std::optional<CodePage> page = CodePage::FromSystem(c.codePage);
    ASSERT_TRUE(page.has_value());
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
// On Linux the ANSI code page is the one of the locale that LC_ALL names, else LC_CTYPE, else
// LANG; an empty variable names none.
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
    EXPECT_EQ(AnsiCodePage(), c.codePage) << c.codePage;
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
  const std::optional<CodePage> polish = CodePage::FromSystem(1250);
  ASSERT_TRUE(polish.has_value());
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
  EXPECT_EQ(TimeSeparatorIn(*polish, ':'), ':');
  EXPECT_EQ(TimeSeparatorIn(*polish, '\xB7'), '\xB7');  // "·" is in both
  EXPECT_EQ(TimeSeparatorIn(*polish, '\xB3'), ':');     // "³" is not in 1250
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
