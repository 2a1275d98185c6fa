// The column share-out rule and the visible marks of control characters, which both viewers and
// tvldump's CSV use.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>

#include "LogWriter.h"
#include "tvl/ColumnLayout.h"
#include "tvl/ControlMarks.h"
#include "tvl/EntryPresentation.h"
#include "tvl/Utf.h"

namespace tvl {
namespace {

TEST(ColumnLayoutTest, ActionGetsItsNeedUpToTwoFifthsAndTheDataColumnsShareTheRest) {
  const struct {
    int width, need;
    std::array<int, 3> want;
  } cases[] = {
      {556, 200, {200, 178, 178}},   // designed size: the need fits
      {1280, 200, {200, 540, 540}},  // wide: the data columns get the room
      {300, 200, {120, 90, 90}},     // too narrow for the need: two fifths
      {301, 200, {120, 90, 91}},     // the odd pixel goes to the last column
      {548, 219, {219, 164, 165}},   // need exactly two fifths
      {0, 200, {0, 0, 0}},          {-5, 200, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " px, need " << c.need);
    const std::array<int, 3> got = ShareOutColumns(c.width, c.need);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(got[0] + got[1] + got[2], std::max(c.width, 0));
  }
}

TEST(ColumnLayoutTest, WidestActionTextsHoldEveryCaptionThatCanBeWidest) {
  const auto& texts = WidestActionTexts();
  for (const std::int32_t kind : {1, 2, 3, 4, 11, 12, 13, 14, 15, 16, INT_MIN}) {
    SCOPED_TRACE(kind);
    TLogEntry e = testing::MakeEntry(kind, "x");
    if (kind == lkFileBackup) e = testing::MakeFileBackup("x", 0.0, 0);
    const std::string action = DescribeEntry(e, ':').ActionText;
    EXPECT_NE(std::find(texts.begin(), texts.end(), action), texts.end()) << action;
  }
}

// One pixel a character but "W" three, so that the rule is seen to measure, not to count.
int TestWidth(std::u16string_view text) {
  int width = 0;
  for (const char16_t c : text) width += c == u'W' ? 3 : 1;
  return width;
}

TEST(ShortenForCellTest, PathsKeepTheirLastPartAndOtherTextsBothEnds) {
  const struct {
    const char16_t* text;
    int width;
    const char16_t* shown;
  } cases[] = {
      {u"C:\\Programme\\Müller Software\\Lagerverwaltung\\Stammdaten.mdb", 25,
       u"C:\\Progra…\\Stammdaten.mdb"},
      {u"C:\\Programme\\Müller Software\\Lagerverwaltung\\Stammdaten.mdb", 16, u"…\\Stammdaten.mdb"},
      {u"HKEY_CURRENT_USER\\Software\\Müller Software\\Fenstergröße", 22, u"HKEY_CUR…\\Fenstergröße"},
      {u"\\\\server\\freigabe\\Ordner\\Datei.txt", 18, u"\\\\serve…\\Datei.txt"},
      {u"Typ 1, Wert 0, String \"D:\\Daten\\Lager 2023.mdb\"", 30, u"Typ 1, Wert…\\Lager 2023.mdb\""},
      {u"C:\\Programme\\", 8, u"C:\\Pro…\\"},
      // The last part alone does not fit: it is shortened in its middle.
      {u"C:\\Daten\\Stammdaten.mdb", 8, u"Stam…mdb"},
      {u"C:\\Daten\\WWW.mdb", 6, u"W…b"},
      // No backslash: both ends, the beginning taking the odd character.
      {u"ZIELVERZEICHNIS_LANG", 9, u"ZIEL…LANG"},
      {u"ZIELVERZEICHNIS_LANG", 8, u"ZIEL…ANG"},
      {u"WWWWWW", 8, u"W…W"},
      // Fits, empty, no room at all.
      {u"C:\\a\\b.dll", 10, u"C:\\a\\b.dll"},
      {u"", 0, u""},
      {u"abc", 0, u"…"},
      {u"C:\\", 0, u"…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << Utf16ToUtf8(c.text) << " in " << c.width);
    const std::u16string shown = ShortenForCell(c.text, c.width, TestWidth);
    EXPECT_EQ(Utf16ToUtf8(shown), Utf16ToUtf8(c.shown));
    // The same from the characters' advances.
    const std::u16string_view text(c.text);
    std::vector<double> advances;
    for (const char16_t ch : text) advances.push_back(TestWidth(std::u16string_view(&ch, 1)));
    EXPECT_EQ(Utf16ToUtf8(ShortenForCell(text, c.width, advances, 1.0)), Utf16ToUtf8(c.shown));
    if (c.width > 0) {
      EXPECT_LE(TestWidth(shown), c.width);
    }
  }
  // Fractions count: a piece fits when it is no wider than the room, not when its rounded width is
  // (a style elides a line 0.03 px too wide).
  const std::vector<double> eighths(4, 0.625);  // "abcd" is 2.5 pixels wide
  EXPECT_EQ(Utf16ToUtf8(ShortenForCell(u"abcd", 2.5, eighths, 1.0)), "abcd");
  EXPECT_EQ(Utf16ToUtf8(ShortenForCell(u"abcd", 2.25, eighths, 1.0)), "a…d");  // exactly 2.25
  EXPECT_EQ(Utf16ToUtf8(ShortenForCell(u"abcd", 2, eighths, 1.0)), "a…");      // "a…d" is 2.25
  EXPECT_EQ(Utf16ToUtf8(ShortenForCell(u"abcd", 2, [](std::u16string_view piece) {
              return 0.625 * static_cast<double>(piece.size()) + (piece.find(u'\u2026') == piece.npos ? 0 : 0.375);
            })),
            "a…");
  // A pair of surrogates stays whole.
  const std::u16string emoji = u"a\U0001F600b\U0001F600c";
  for (int width = 1; width <= 7; ++width) {
    SCOPED_TRACE(width);
    const std::u16string shown = ShortenForCell(emoji, width, TestWidth);
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(shown)), shown);  // no lone surrogate
  }
}

TEST(ControlMarksTest, EveryControlHasAVisibleMarkAndNothingElseChanges) {
  EXPECT_EQ(WithControlMarks(u"a\nb\tc\x1b[2J\x7f\x81\x9d\u00fc\u20ac"),
            u"a\u240Ab\u2409c\u241B[2J\u2421\u27E881\u27E9\u27E89D\u27E9\u00fc\u20ac");
  EXPECT_EQ(WithControlMarks(std::u16string(1, u'\0')), u"\u2400");
  EXPECT_EQ(ControlMarkUtf8(0x1F), "\u241F");
  EXPECT_EQ(ControlMarkUtf8(0x80), "\u27E880\u27E9");
  int controls = 0;
  for (char32_t c = 0; c < 0x100; ++c) controls += IsControlCharacter(c) ? 1 : 0;
  EXPECT_EQ(controls, 65);
  // For a font without the control pictures, every control in brackets.
  EXPECT_EQ(WithControlMarks(u"a\nb\x1b\x7f\x81\u00fc", MarkForm::Hex),
            u"a\u27E80A\u27E9b\u27E81B\u27E9\u27E87F\u27E9\u27E881\u27E9\u00fc");
  // The lists keep a row on one line: the line and paragraph separators are marked there too, and
  // only there.
  EXPECT_EQ(WithControlMarks(u"a\u2028b\u2029c", MarkForm::Hex), u"a\u27E82028\u27E9b\u27E82029\u27E9c");
  EXPECT_EQ(WithControlMarks(u"a\u2028b\u2029c"), u"a\u2028b\u2029c");
}

TEST(UtfTest, SingleCodePointsAndConversions) {
  const struct {
    const char* utf8;
    std::optional<char32_t> codePoint;
  } cases[] = {
      {"a", U'a'},
      {"\xC2\xB7", U'\u00B7'},
      {"\xE2\x88\xB6", U'\u2236'},
      {"\xF0\x9F\x98\x80", U'\U0001F600'},
      {"", std::nullopt},
      {"ab", std::nullopt},
      {"\xC0\xAF", std::nullopt},          // overlong
      {"\xED\xA0\x80", std::nullopt},      // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt},  // beyond U+10FFFF
      {"\xC2", std::nullopt},              // cut short
      {"\xC2\xB7x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(SingleUtf8CodePoint(c.utf8), c.codePoint);
  }
  EXPECT_EQ(Utf8ToUtf16("M\xC3\xBCller \xF0\x9F\x98\x80 \xFF."), u"M\u00FCller \U0001F600 \uFFFD.");
  EXPECT_EQ(Utf16ToUtf8(u"M\u00FCller \U0001F600"), "M\xC3\xBCller \xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");  // unpaired surrogate
}

}  // namespace
}  // namespace tvl
