// Turning one install log entry into the three texts of its list row.
// Depends on nothing but its arguments: no user interface, no locale, no state.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tvl/Data.h"

namespace tvl {

// The three display texts of one entry, as 8-bit text: the fixed texts are German, in
// Windows-1252; what comes from the entry is copied byte for byte, in the entries' code page.
struct EntryTexts {
  std::string ActionText;  // column "Aktion"
  std::string DataText1;   // column "Daten (1)"
  std::string DataText2;   // column "Daten (2)"
};

// Thrown by FormatFileDate (and so by DescribeEntry for kind 12) for a date that cannot be
// converted. what() is a German message in UTF-8 that shows the value.
class EFileDateError : public std::runtime_error {
 public:
  explicit EFileDateError(double value);
  double value() const { return value_; }

 private:
  double value_;
};

// The action texts of the ten recognised kinds, Windows-1252.
std::span<const std::string_view> FixedActionTexts();

// The action text of an unrecognised kind whose number takes the most characters.
inline constexpr std::string_view UnknownKindWidestText = "Unbekannte Daten, Code -2147483648";

// The texts of one entry. timeSeparator stands between hours and minutes of a backup date.
// Throws EFileDateError only for a kind-12 entry whose FileDate FormatFileDate cannot convert.
// Reads no byte outside the entry, whatever its text areas hold.
EntryTexts DescribeEntry(const TLogEntry& entry, char timeSeparator);

// The same into texts, reusing their storage: a caller that describes many entries in a row
// allocates no memory once the texts have grown. On EFileDateError the texts are unspecified.
void DescribeEntry(const TLogEntry& entry, char timeSeparator, EntryTexts& texts);

// The same appended to out, the three texts one after the other (action, data 1, data 2); ends
// gets where each of them ends in out. On EFileDateError out is as it was. For a caller that keeps
// the texts of many entries in one buffer.
void AppendEntryTexts(const TLogEntry& entry, char timeSeparator, std::string& out, std::size_t (&ends)[3]);

// An OLE Automation date (days since 30.12.1899; the fraction is the time of day) as
// "DD.MM.YYYY HH:NN", ":" standing for timeSeparator. The value is rounded to the nearest
// millisecond (ties to even) from its exact product, seconds are dropped, a negative value counts
// its whole days back and takes its fraction unsigned as the time of day. Years above 9999 show
// all their digits; a date before 01.01.0001 shows "00.00.0000". Throws EFileDateError for NaN,
// infinities and values whose whole days reach 2^32.
std::string FormatFileDate(double value, char timeSeparator);

// The same date for programs to read: ISO 8601 local date and time with milliseconds
// ("2024-03-15T14:32:05.250"), where FormatFileDate drops the seconds. Empty where the date has no
// four-digit year: before 01.01.0001 (shown "00.00.0000") or after 31.12.9999. Throws
// EFileDateError where FormatFileDate does.
std::string FileDateIso(double value);
// The same appended to out; false (out unchanged) where there is no such date.
bool AppendFileDateIso(double value, std::string& out);

// The text of Data1 as DescribeEntry reads it: the bytes its length byte counts, NUL bytes among
// them included.
std::string_view Data1Text(const TLogEntry& entry);

// The text of a kind-16 entry's RegString as DescribeEntry reads it: the bytes before the first
// NUL of its area.
std::string_view RegStringText(const TLogEntry& entry);

// value * 86,400,000 as the nearest whole number of the exact product, ties to even: the
// milliseconds FormatFileDate works from. Throws EFileDateError where FormatFileDate does.
std::int64_t FileDateMilliseconds(double value);

}  // namespace tvl
