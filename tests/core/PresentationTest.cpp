// Entry texts, backup dates and Windows-1252 decoding.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "LogWriter.h"
#include "tvl/EntryPresentation.h"

namespace tvl {
namespace {

using testing::MakeEntry;
using testing::MakeFileBackup;
using testing::MakeRegBackup;

// Checks how log entries become three display texts, and how backup dates become text. Small
// builders set up entries whose bytes sit at the limits of their fields, with filler where the
// reader must not look. Table tests then send each entry through both forms of DescribeEntry, and
// each date value through FormatFileDate, FileDateIso or FileDateMilliseconds. Expected texts are
// single-byte strings, so an umlaut is one byte such as \xFC. A date that cannot be converted has
// to surface as EFileDateError, also when it is reached through an entry.
std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// Data1 whose length byte is len, with other bytes behind it.
TLogEntry WithData1Length(std::int32_t kind, std::uint8_t len) {
  TLogEntry e = MakeEntry(kind, "");
  // The valid characters are lower case and the rest is a capital X, so one byte read too many
  // shows up in the result. With len 1, byte 1 becomes 'b' and bytes 2 to 255 become 'X'. The
  // counter is an int because an 8-bit one could never reach 256.
  for (int i = 1; i < 256; ++i) e.Data1[i] = static_cast<std::uint8_t>(i <= len ? 'a' + i % 26 : 'X');
  e.Data1[0] = len;
  return e;
}

// Builds the text expected from WithData1Length, so both must keep the same formula: i = 1 gives
// 'b', i = 26 gives 'a'. The int counter lets the loop end when len is 255.
std::string Data1Chars(std::uint8_t len) {
  std::string s;
  for (int i = 1; i <= len; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

// The table expects exactly 256 'Z' from this entry, so the reader has to stop at the end of the
// area and not search on for a NUL.
TLogEntry FullData2(std::int32_t kind) {
  TLogEntry e = MakeEntry(kind, "k", 7);
  std::memset(e.Data2, 'Z', sizeof e.Data2);  // no NUL anywhere in the area
  return e;
}

// The string is empty while the bytes of Unused are not, so the expected String "" holds only if
// the text ends at its NUL. Type and value are negative to show that both print as signed numbers.
TLogEntry RegBackupWithNoise() {
  TLogEntry e = MakeRegBackup("HKCU\\Software\\X", -1, -5, "");
  std::memset(e.RegBackup.Unused, 0x7F, sizeof e.RegBackup.Unused);
  return e;
}

// Leaves no NUL in RegString, so the 248 characters the table expects are bounded by the field's
// size alone.
TLogEntry RegBackupFullString() {
  TLogEntry e = MakeRegBackup("k", 1, 0, "");
  std::memset(e.RegBackup.RegString, 'R', sizeof e.RegBackup.RegString);
  return e;
}

struct DescribeCase {
  const char* name;
  TLogEntry entry;
  EntryTexts want;
};

TEST(DescribeEntryTest, EveryKindGivesItsTexts) {
  const std::string path = "C:\\Programme\\Firma\\app.exe";
  // The explicit length 5 keeps the bytes behind the NUL; built from the bare literal, the string
  // would end after "ab". Data1 carries its own length, so all five characters must come back.
  TLogEntry nulInData1 = MakeEntry(lkFileCreated, std::string("ab\0cd", 5));
  // Unknown kinds print their code signed, as in -2147483648, but Number unsigned, as in
  // 4294967295. They also ignore Data2: kind 10 has "ignored" there and still shows "0". Variables
  // show Data2 when it holds text and Number otherwise, so 123 does not appear beside "C:\Ziel".
  const DescribeCase cases[] = {
      {"dir created",
       MakeEntry(lkDirCreated, "C:\\Programme\\Firma"),
       {"Verzeichnis erstellt", "C:\\Programme\\Firma", ""}},
      {"file created", MakeEntry(lkFileCreated, path), {"Datei erstellt", path, ""}},
      {"reg key created",
       MakeEntry(lkRegKeyCreated, "HKLM\\Software"),
       {"Registryschl\xFC"
        "ssel erstellt",
        "HKLM\\Software", ""}},
      {"reg value set",
       MakeEntry(lkRegValueSet, "HKLM\\X\\Pfad", 9, "C:\\Ziel"),
       {"Registrywert gesetzt", "HKLM\\X\\Pfad", "C:\\Ziel"}},
      {"variable with text",
       MakeEntry(lkVariableValue, "ZIEL", 123, "C:\\Ziel"),
       {"Variablenwert", "ZIEL", "C:\\Ziel"}},
      {"variable number 0", MakeEntry(lkVariableValue, "N", 0), {"Variablenwert", "N", "0"}},
      {"variable number max",
       MakeEntry(lkVariableValue, "N", 4294967295u),
       {"Variablenwert", "N", "4294967295"}},
      {"file backup",
       MakeFileBackup(path, 0.0, 0),
       {"Sicherungskopie von Datei", path, "0 Byte, 30.12.1899 00:00"}},
      {"file backup negative size",
       MakeFileBackup(path, 36526.5, -1),
       {"Sicherungskopie von Datei", path, "-1 Byte, 01.01.2000 12:00"}},
      {"file backup min size",
       MakeFileBackup(path, 36526.5, INT_MIN),
       {"Sicherungskopie von Datei", path, "-2147483648 Byte, 01.01.2000 12:00"}},
      {"ocx", MakeEntry(lkOcxRegistered, "C:\\x.ocx"), {"OCX Registrierung", "C:\\x.ocx", ""}},
      {"install begin",
       MakeEntry(lkInstallBegin, "3.2", 0, "Produkt"),
       {"Installation/Update beginnt", "Version 3.2", "Produkt"}},
      {"install end",
       MakeEntry(lkInstallEnd, "3.2", 0, "fertig"),
       {"Installation/Update beendet", "Version 3.2", "fertig"}},
      {"install begin empty version",
       MakeEntry(lkInstallBegin, ""),
       {"Installation/Update beginnt", "Version ", ""}},
      {"reg backup",
       MakeRegBackup("HKCU\\S", 1, 7, "Wert"),
       {"Sicherungskopie von Registryeintrag", "HKCU\\S", "Typ 1, Wert 7, String \"Wert\""}},
      {"reg backup signed, empty string, noise at 264",
       RegBackupWithNoise(),
       {"Sicherungskopie von Registryeintrag", "HKCU\\Software\\X", "Typ -1, Wert -5, String \"\""}},
      {"reg backup full string area",
       RegBackupFullString(),
       {"Sicherungskopie von Registryeintrag", "k", "Typ 1, Wert 0, String \"" + Repeat('R', 248) + "\""}},
      {"kind 0", MakeEntry(0, "d", 4294967295u), {"Unbekannte Daten, Code 0", "d", "4294967295"}},
      {"kind 5", MakeEntry(5, "d", 5), {"Unbekannte Daten, Code 5", "d", "5"}},
      {"kind 10", MakeEntry(10, "d", 0, "ignored"), {"Unbekannte Daten, Code 10", "d", "0"}},
      {"kind 17", MakeEntry(17, "d", 1), {"Unbekannte Daten, Code 17", "d", "1"}},
      {"kind -1", MakeEntry(-1, "", 2), {"Unbekannte Daten, Code -1", "", "2"}},
      {"kind min", MakeEntry(INT_MIN, "", 3), {"Unbekannte Daten, Code -2147483648", "", "3"}},
      {"kind max", MakeEntry(INT_MAX, "", 3), {"Unbekannte Daten, Code 2147483647", "", "3"}},
      {"data1 length 0", WithData1Length(lkFileCreated, 0), {"Datei erstellt", "", ""}},
      {"data1 length 1", WithData1Length(lkFileCreated, 1), {"Datei erstellt", Data1Chars(1), ""}},
      {"data1 length 255", WithData1Length(lkFileCreated, 255), {"Datei erstellt", Data1Chars(255), ""}},
      {"version of 255",
       WithData1Length(lkInstallEnd, 255),
       {"Installation/Update beendet", "Version " + Data1Chars(255), ""}},
      {"NUL inside data1", nulInData1, {"Datei erstellt", std::string("ab\0cd", 5), ""}},
      {"reg value empty data2", MakeEntry(lkRegValueSet, "k", 0, ""), {"Registrywert gesetzt", "k", ""}},
      {"reg value full data2", FullData2(lkRegValueSet), {"Registrywert gesetzt", "k", Repeat('Z', 256)}},
      {"variable full data2", FullData2(lkVariableValue), {"Variablenwert", "k", Repeat('Z', 256)}},
      {"install begin full data2",
       FullData2(lkInstallBegin),
       {"Installation/Update beginnt", "Version k", Repeat('Z', 256)}},
      {"dir ignores data2", MakeEntry(lkDirCreated, "d", 1, "text"), {"Verzeichnis erstellt", "d", ""}},
      {"file ignores data2", MakeEntry(lkFileCreated, "d", 1, "text"), {"Datei erstellt", "d", ""}},
      {"reg key ignores data2",
       MakeEntry(lkRegKeyCreated, "d", 1, "text"),
       {"Registryschl\xFC"
        "ssel erstellt",
        "d", ""}},
      {"ocx ignores data2", MakeEntry(lkOcxRegistered, "d", 1, "text"), {"OCX Registrierung", "d", ""}},
  };
  EntryTexts reused;  // the texts of one case must not leak into the next
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EntryTexts got = DescribeEntry(c.entry, ':');
    EXPECT_EQ(got.ActionText, c.want.ActionText);
    EXPECT_EQ(got.DataText1, c.want.DataText1);
    EXPECT_EQ(got.DataText2, c.want.DataText2);
    // The second form writes into texts still filled by the previous case, so it must overwrite or
    // clear all three, including a DataText2 that is now empty.
    DescribeEntry(c.entry, ':', reused);
    EXPECT_EQ(reused.ActionText, c.want.ActionText);
    EXPECT_EQ(reused.DataText1, c.want.DataText1);
    EXPECT_EQ(reused.DataText2, c.want.DataText2);
  }
}

TEST(DescribeEntryTest, VariableChoiceLooksAtTheFirstByteOfData2Only) {
  TLogEntry e = MakeEntry(lkVariableValue, "V", 77);
  e.Data2[1] = 'x';  // text behind a leading NUL does not count
  EXPECT_EQ(DescribeEntry(e, ':').DataText2, "77");
}

TEST(DescribeEntryTest, FileBackupIgnoresBytesBehindItsFields) {
  TLogEntry a = MakeFileBackup("p", 36526.5, 10);
  TLogEntry b = a;
  std::memset(b.FileBackup.Unused, 0xEE, sizeof b.FileBackup.Unused);
  // Number differs as well, because the size in the text must come from the backup fields: both
  // entries show 10, not 99.
  b.Number = 99;
  EXPECT_EQ(DescribeEntry(a, '.').DataText2, "10 Byte, 01.01.2000 12.00");
  EXPECT_EQ(DescribeEntry(b, '.').DataText2, "10 Byte, 01.01.2000 12.00");
}

TEST(DescribeEntryTest, UnconvertibleBackupDateFails) {
  const TLogEntry e = MakeFileBackup("p", std::numeric_limits<double>::quiet_NaN(), 1);
  // The error must pass through DescribeEntry to the caller and not turn into a placeholder text.
  EXPECT_THROW(DescribeEntry(e, ':'), EFileDateError);
}

struct DateCase {
  const char* name;
  double value;
  const char* colon;  // with ':'; nullptr when the value cannot be converted
};

TEST(FormatFileDateTest, DatesAndTimes) {
  const double inf = std::numeric_limits<double>::infinity();
  // The largest double below 2^32 lies 2^-21 day, about 41 ms, under it. That is more than
  // rounding to a millisecond can bridge, so the time stays at 23:59.
  const double below2p32 = std::nextafter(4294967296.0, 0.0);
  // Values count days from 30.12.1899, and the fraction is a time of day whatever the sign: -1.25
  // is day -1 at 06:00, not 18:00. Time is rounded to whole milliseconds before it is cut to
  // minutes. So 0.524305552084 day, about 45299999.7 ms, becomes 45300000 and shows 12:35, while
  // 45299999.3 ms shows 12:34. The same rounding can carry into the next day. Days before
  // 01.01.0001 show a date of zeros but keep their time.
  const DateCase cases[] = {
      {"2000 noon", 36526.5, "01.01.2000 12:00"},
      {"epoch", 0.0, "30.12.1899 00:00"},
      {"minus zero", -0.0, "30.12.1899 00:00"},
      {"one day", 1.0, "31.12.1899 00:00"},
      {"negative fraction", -0.25, "30.12.1899 06:00"},
      {"negative day and fraction", -1.25, "29.12.1899 06:00"},
      {"day number 1", -693593.0, "01.01.0001 00:00"},
      {"day number 0", -693594.0, "00.00.0000 00:00"},
      {"day number 0 keeps its time", -693594.5, "00.00.0000 12:00"},
      {"year 100", -657434.0, "01.01.0100 00:00"},
      {"year 9999", 2958465.0, "31.12.9999 00:00"},
      {"year 10000", 2958466.0, "01.01.10000 00:00"},
      {"a real backup", 45366.60555555556, "15.03.2024 14:32"},
      {"just under the next minute", 45000.524305552084, "15.03.2023 12:35"},
      {"just over half a ms before it", 45000.52430554746, "15.03.2023 12:34"},
      {"exact product, not the rounded one", 40000.0013888831, "06.07.2009 00:01"},
      {"just under midnight", 45000.99999999653, "16.03.2023 00:00"},
      {"just over half a ms before midnight", 45000.999999991895, "15.03.2023 23:59"},
      {"smallest subnormal", 5e-324, "30.12.1899 00:00"},
      {"largest convertible", below2p32, "18.01.11761121 23:59"},
      {"largest convertible, negative", -below2p32, "00.00.0000 23:59"},
      {"2^32 days", 4294967296.0, nullptr},
      {"-2^32 days", -4294967296.0, nullptr},
      {"huge", 1e300, nullptr},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), nullptr},
      {"+inf", inf, nullptr},
      {"-inf", -inf, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to be tested first, since the code below builds a std::string from the pointer.
    if (c.colon == nullptr) {
      EXPECT_THROW(FormatFileDate(c.value, ':'), EFileDateError);
      continue;
    }
    EXPECT_EQ(FormatFileDate(c.value, ':'), c.colon);
    std::string dotted = c.colon;
    // Counted from the end, where the minutes always take two digits; the year can be longer than
    // four, as in 18.01.11761121. In "01.01.2000 12:00", 16 characters long, this is index 13.
    dotted[dotted.size() - 3] = '.';
    EXPECT_EQ(FormatFileDate(c.value, '.'), dotted);
  }
}

// The date for programs: the same day and time as the list, with seconds and milliseconds, and no
// date where the list shows none with four digits.
TEST(FormatFileDateTest, IsoDateForPrograms) {
  // Adding 1250 ms to noon gives 12:00:01.250, so milliseconds survive here although the list
  // drops them. Both ends of the four-digit years are covered: day number 0 and year 10000 give an
  // empty string, their neighbours 0001-01-01 and 9999-12-31 a date.
  const struct {
    const char* name;
    double value;
    const char* iso;  // "" for no date, nullptr for a failure
  } cases[] = {
      {"2000 noon", 36526.5, "2000-01-01T12:00:00.000"},
      {"a real backup", 45366.60555555556, "2024-03-15T14:32:00.000"},
      {"seconds and milliseconds", 36526.5 + 1250.0 / 86400000, "2000-01-01T12:00:01.250"},
      {"tie to even", 1.0 / 2048, "1899-12-30T00:00:42.188"},
      {"negative day and fraction", -1.25, "1899-12-29T06:00:00.000"},
      {"just under midnight", 45000.99999999653, "2023-03-16T00:00:00.000"},
      {"day number 1", -693593.0, "0001-01-01T00:00:00.000"},
      {"day number 0", -693594.0, ""},
      {"year 9999", 2958465.999988426, "9999-12-31T23:59:59.000"},
      {"year 10000", 2958466.0, ""},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), nullptr},
      {"2^32 days", 4294967296.0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.iso == nullptr) {
      // Failure and "no date" are separate results: only values that cannot be converted throw,
      // while a year outside the four-digit range returns an empty string.
      EXPECT_THROW(FileDateIso(c.value), EFileDateError);
    } else {
      EXPECT_EQ(FileDateIso(c.value), c.iso);
    }
  }
}

TEST(FormatFileDateTest, MillisecondTiesGoToEven) {
  // 1/2048 day is exactly 42187.5 ms, 3/2048 day exactly 126562.5 ms.
  EXPECT_EQ(FileDateMilliseconds(1.0 / 2048), 42188);
  // This case tells the rounding modes apart: 126562.5 goes down to the even 126562, where
  // rounding halves away from zero would give 126563. For 42187.5 both modes give 42188.
  EXPECT_EQ(FileDateMilliseconds(3.0 / 2048), 126562);
  EXPECT_EQ(FileDateMilliseconds(-1.0 / 2048), -42188);
  EXPECT_EQ(FileDateMilliseconds(-3.0 / 2048), -126562);
  // 36526.5 times 86400000; the result needs more than 32 bits.
  EXPECT_EQ(FileDateMilliseconds(36526.5), 3155889600000);
}

TEST(FormatFileDateTest, FailureMessageNamesTheValue) {
  try {
    FormatFileDate(4294967296.0, ':');
    // Without this the test would pass silently if nothing were thrown, as the checks stand only
    // in the handler.
    FAIL() << "no exception";
  } catch (const EFileDateError& e) {
    EXPECT_STREQ(e.what(), "Das Datum der Datei kann nicht umgewandelt werden: 4294967296");
    EXPECT_EQ(e.value(), 4294967296.0);
  }
  try {
    FormatFileDate(-std::numeric_limits<double>::infinity(), ':');
    FAIL() << "no exception";
  } catch (const EFileDateError& e) {
    EXPECT_STREQ(e.what(), "Das Datum der Datei kann nicht umgewandelt werden: -inf");
  }
}

}  // namespace
}  // namespace tvl
