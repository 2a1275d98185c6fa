// Code pages decoded through the system, Windows-1252 built in, and WTF-8 for names.
#include <gtest/gtest.h>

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
