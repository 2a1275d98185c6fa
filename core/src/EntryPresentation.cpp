/*
 * Turns a log entry into its three display texts (action, data 1, data 2) and formats the dates of
 * file backups. Describe decides the wording once and writes through a small output object, which
 * puts the texts either into three strings or one after the other into a single string with their
 * ends noted. The entry's own bytes are copied undecoded next to the fixed Windows-1252 texts. A
 * date is a number of days from 30.12.1899; it is first rounded to whole milliseconds, then split
 * into day and time, then written, and EFileDateError is thrown where it cannot be converted.
 */
#include "tvl/EntryPresentation.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tvl {
namespace {

// Fixed texts, Windows-1252 bytes.
constexpr std::string_view TextDirCreated = "Verzeichnis erstellt";
constexpr std::string_view TextFileCreated = "Datei erstellt";
constexpr std::string_view TextRegKeyCreated =
    "Registryschl\xFC"
    "ssel erstellt";
constexpr std::string_view TextRegValueSet = "Registrywert gesetzt";
constexpr std::string_view TextVariableValue = "Variablenwert";
constexpr std::string_view TextFileBackup = "Sicherungskopie von Datei";
constexpr std::string_view TextOcxRegistered = "OCX Registrierung";
constexpr std::string_view TextInstallBegin = "Installation/Update beginnt";
constexpr std::string_view TextInstallEnd = "Installation/Update beendet";
constexpr std::string_view TextRegBackup = "Sicherungskopie von Registryeintrag";

// WidestActionTexts in ColumnLayout.cpp is built from this list, so an action text added to
// Describe belongs here too.
constexpr std::string_view FixedTexts[] = {
    TextDirCreated, TextFileCreated,   TextRegKeyCreated, TextRegValueSet, TextVariableValue,
    TextFileBackup, TextOcxRegistered, TextInstallBegin,  TextInstallEnd,  TextRegBackup,
};

// The exact product in RoundedMilliseconds needs up to 80 bits. The __extension__ keeps pedantic
// builds from warning about the type.
__extension__ using UInt128 = unsigned __int128;

constexpr std::int64_t MsPerDay = 86'400'000;
constexpr std::int64_t DayNumberOf18991230 = 693'594;  // 01.01.0001 is day 1

template <typename T>
void AppendNumber(std::string& out, T value) {
  // A 64-bit integer takes at most 20 characters with its sign. to_chars writes no NUL, so res.ptr
  // marks the end.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

// Zero-padded to at least width digits.
void AppendPadded(std::string& out, std::int64_t value, int width) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  // Pads only and never cuts: a year of five digits keeps them all. A negative value would get its
  // zeros before the sign; the callers here pass none.
  for (auto len = res.ptr - buf; len < width; ++len) out.push_back('0');
  out.append(buf, res.ptr);
}

// A NUL-terminated text inside an area of "size" bytes; without a NUL it ends with the area.
std::string_view AreaText(const char* area, std::size_t size) {
  // The view points into the entry itself and is valid only as long as the entry is.
  const void* nul = std::memchr(area, 0, size);
  return {area, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - area) : size};
}

std::string_view Data2Text(const TLogEntry& e) { return AreaText(e.Data2, sizeof e.Data2); }

// The whole number nearest to |value| * 86,400,000 computed from the exact product, ties to even;
// or -1 when that number reaches 2^32 days (and so cannot be converted).
std::int64_t RoundedMilliseconds(double magnitude) {
  if (magnitude == 0.0) return 0;
  int exp2 = 0;
  const double frac = std::frexp(magnitude, &exp2);  // magnitude = frac * 2^exp2, frac in [0.5, 1)
  // A double has 53 significant bits, so scaling by 2^53 leaves no fraction to lose.
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(frac, 53));  // exact, < 2^53
  const int shift = exp2 - 53;                                             // magnitude = mantissa * 2^shift
  constexpr UInt128 Limit = static_cast<UInt128>(MsPerDay) << 32;
  const UInt128 product = static_cast<UInt128>(mantissa) * MsPerDay;  // < 2^80
  UInt128 ms;
  if (shift >= 0) {
    // The product is below 2^80, so a shift of up to 40 still fits into 128 bits.
    if (shift > 40) return -1;  // far above 2^32 days
    ms = product << shift;
  } else if (-shift >= 100) {
    ms = 0;  // below a millionth of a millisecond
  } else {
    const int s = -shift;
    const UInt128 one = 1;
    ms = product >> s;
    // The bits that the shift drops, compared with half a unit to round: 2.5 ms becomes 2 and 3.5
    // ms becomes 4.
    const UInt128 rest = product & ((one << s) - 1);
    const UInt128 half = one << (s - 1);
    if (rest > half || (rest == half && (ms & 1) != 0)) ++ms;
  }
  // Tested after rounding, so a value that only rounds up to the limit is refused too.
  if (ms >= Limit) return -1;
  return static_cast<std::int64_t>(ms);
}

struct CivilDate {
  std::int64_t year;
  int month;
  int day;
};

// The proleptic Gregorian date of a day counted from 01.01.1970 (after H. Hinnant's civil_from_days).
CivilDate CivilFromDays(std::int64_t z) {
  // Counts from 01.03.0000 instead, so that a leap day is the last day of its year. For 30.12.1899
  // z goes from -25569 to 693899.
  z += 719468;
  // An era is 400 years, or 146097 days. The example lies in era 4, on its day 109511, in year 299
  // of the era.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. Day 304 of the year gives month 9 and day 30, which is 30
  // December 1899.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close a year that began in March, so they belong to the next calendar
  // year.
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::string ValueText(double value) {
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return {buf, res.ptr};
}

}  // namespace

std::span<const std::string_view> FixedActionTexts() { return FixedTexts; }

EFileDateError::EFileDateError(double value)
    : std::runtime_error("Das Datum der Datei kann nicht umgewandelt werden: " + ValueText(value)),
      value_(value) {}

std::int64_t FileDateMilliseconds(double value) {
  // Must come first: infinities and NaN have no mantissa and exponent to compute with.
  if (!std::isfinite(value)) throw EFileDateError(value);
  const std::int64_t ms = RoundedMilliseconds(std::fabs(value));
  if (ms < 0) throw EFileDateError(value);
  // The magnitude was rounded, so a negative value rounds as its positive twin does. The result
  // stays below 2^32 days in milliseconds, well within 64 bits.
  return std::signbit(value) ? -ms : ms;
}

namespace {

// A date value split as FormatFileDate shows it: the calendar day (none before 01.01.0001) and
// the time of day in milliseconds.
struct FileDateParts {
  bool hasDay;
  CivilDate day;
  std::int64_t msOfDay;
};

FileDateParts SplitFileDate(double value) {
  // Rounding before the split lets a time within half a millisecond of midnight carry into the
  // neighbouring day, so the time of day never reaches 24:00.
  const std::int64_t signedMs = FileDateMilliseconds(value);
  const std::int64_t ms = signedMs < 0 ? -signedMs : signedMs;
  const std::int64_t q = ms / MsPerDay;
  const bool negative = signedMs < 0;
  // The sign applies to the whole days only; the fraction counts forward from midnight. So -1.25
  // is one day back, 29.12.1899, at 06:00.
  const std::int64_t dayNumber = DayNumberOf18991230 + (negative ? -q : q);
  FileDateParts parts{dayNumber > 0, {0, 0, 0}, ms % MsPerDay};
  // Day number 1 is 01.01.0001, which lies 719,163 days before 01.01.1970.
  if (parts.hasDay) parts.day = CivilFromDays(dayNumber - 719'163);
  return parts;
}

// FormatFileDate, appended to out. Throws EFileDateError and then leaves out as it was.
void AppendFileDate(std::string& out, double value, char timeSeparator) {
  // The only step here that throws EFileDateError, so it stands before anything is appended.
  const FileDateParts d = SplitFileDate(value);
  if (!d.hasDay) {
    out += "00.00.0000";
  } else {
    AppendPadded(out, d.day.day, 2);
    out.push_back('.');
    AppendPadded(out, d.day.month, 2);
    out.push_back('.');
    AppendPadded(out, d.day.year, 4);
  }
  out.push_back(' ');
  AppendPadded(out, d.msOfDay / 3'600'000, 2);
  out.push_back(timeSeparator);
  // Seconds are cut off, not rounded: 23:59:59 shows as 23:59.
  AppendPadded(out, (d.msOfDay / 60'000) % 60, 2);
}

}  // namespace

std::string FormatFileDate(double value, char timeSeparator) {
  std::string out;
  AppendFileDate(out, value, timeSeparator);
  return out;
}

std::string FileDateIso(double value) {
  std::string out;
  // The result may be ignored: when there is no ISO form nothing was appended, and the string
  // stays empty.
  AppendFileDateIso(value, out);
  return out;
}

bool AppendFileDateIso(double value, std::string& out) {
  const FileDateParts d = SplitFileDate(value);
  // Four digits hold the years 1 to 9999 only. Nothing has been written to out at this point.
  if (!d.hasDay || d.day.year > 9999) return false;
  AppendPadded(out, d.day.year, 4);
  out.push_back('-');
  AppendPadded(out, d.day.month, 2);
  out.push_back('-');
  AppendPadded(out, d.day.day, 2);
  out.push_back('T');
  AppendPadded(out, d.msOfDay / 3'600'000, 2);
  out.push_back(':');
  AppendPadded(out, (d.msOfDay / 60'000) % 60, 2);
  out.push_back(':');
  AppendPadded(out, (d.msOfDay / 1000) % 60, 2);
  out.push_back('.');
  AppendPadded(out, d.msOfDay % 1000, 3);
  return true;
}

std::string_view Data1Text(const TLogEntry& e) {
  // The first byte is the length and the text follows it, so a NUL inside does not end it.
  return {reinterpret_cast<const char*>(e.Data1 + 1), e.Data1[0]};
}

std::string_view RegStringText(const TLogEntry& entry) {
  return AreaText(entry.RegBackup.RegString, sizeof entry.RegBackup.RegString);
}

namespace {

// The three texts of an entry, written in their order (action, data 1, data 2) to out, which
// gives the text to write to with Cell() and is told with Next() that it is complete.
template <typename Out>
void Describe(const TLogEntry& entry, char timeSeparator, Out& out) {
  const std::int32_t kind = entry.Kind;
  // Cell must be asked for again after each Next, as it may then be another string. Text is only
  // ever appended, because a cell may already hold the texts before it.
  std::string& action = out.Cell();
  switch (kind) {
    case lkDirCreated: action += TextDirCreated; break;
    case lkFileCreated: action += TextFileCreated; break;
    case lkRegKeyCreated: action += TextRegKeyCreated; break;
    case lkRegValueSet: action += TextRegValueSet; break;
    case lkVariableValue: action += TextVariableValue; break;
    case lkFileBackup: action += TextFileBackup; break;
    case lkOcxRegistered: action += TextOcxRegistered; break;
    case lkInstallBegin: action += TextInstallBegin; break;
    case lkInstallEnd: action += TextInstallEnd; break;
    case lkRegBackup: action += TextRegBackup; break;
    default:
      action += "Unbekannte Daten, Code ";
      AppendNumber(action, kind);
      break;
  }
  out.Next();

  std::string& data1 = out.Cell();
  if (kind == lkInstallBegin || kind == lkInstallEnd) data1 += "Version ";
  data1 += Data1Text(entry);
  out.Next();

  std::string& data2 = out.Cell();
  switch (kind) {
    // These kinds have no second text, but Next below still closes the empty cell.
    case lkDirCreated:
    case lkFileCreated:
    case lkRegKeyCreated:
    case lkOcxRegistered: break;
    case lkRegValueSet:
    case lkInstallBegin:
    case lkInstallEnd: data2 += Data2Text(entry); break;
    case lkVariableValue:
      // A variable's value is its text where there is one, else its number.
      if (entry.Data2[0] != '\0') {
        data2 += Data2Text(entry);
      } else {
        AppendNumber(data2, entry.Number);
      }
      break;
    case lkFileBackup:
      AppendNumber(data2, entry.FileBackup.FileSize);
      data2 += " Byte, ";
      // This can throw when the action, data 1 and the size are already written; AppendEntryTexts
      // cuts them off again.
      AppendFileDate(data2, entry.FileBackup.FileDate, timeSeparator);
      break;
    case lkRegBackup:
      data2 += "Typ ";
      // Shown as a 32-bit number here, while the other kinds print Number in its own type.
      AppendNumber(data2, static_cast<std::int32_t>(entry.Number));
      data2 += ", Wert ";
      AppendNumber(data2, entry.RegBackup.RegInteger);
      data2 += ", String \"";
      data2 += RegStringText(entry);
      data2 += '"';
      break;
    default: AppendNumber(data2, entry.Number); break;
  }
  out.Next();
}

// The texts into the three strings of EntryTexts.
class IntoEntryTexts {
 public:
  explicit IntoEntryTexts(EntryTexts& texts) : cells_{&texts.ActionText, &texts.DataText1, &texts.DataText2} {
    // Describe only appends, so texts left from an earlier entry must go first.
    for (std::string* cell : cells_) cell->clear();
  }
  std::string& Cell() { return *cells_[next_]; }
  void Next() { ++next_; }

 private:
  std::string* cells_[3];
  std::size_t next_ = 0;
};

// The texts one after the other into one string, noting where each ends.
class IntoOneString {
 public:
  IntoOneString(std::string& out, std::size_t (&ends)[3]) : out_(out), ends_(ends) {}
  std::string& Cell() { return out_; }
  // The ends count from the start of the whole string: with 10 bytes already in out, "Datei
  // erstellt" with its 14 bytes ends at 24.
  void Next() { ends_[next_++] = out_.size(); }

 private:
  std::string& out_;
  std::size_t (&ends_)[3];
  std::size_t next_ = 0;
};

}  // namespace

EntryTexts DescribeEntry(const TLogEntry& entry, char timeSeparator) {
  EntryTexts texts;
  DescribeEntry(entry, timeSeparator, texts);
  return texts;
}

void DescribeEntry(const TLogEntry& entry, char timeSeparator, EntryTexts& texts) {
  IntoEntryTexts out(texts);
  Describe(entry, timeSeparator, out);
}

void AppendEntryTexts(const TLogEntry& entry, char timeSeparator, std::string& out, std::size_t (&ends)[3]) {
  const std::size_t before = out.size();
  try {
    IntoOneString into(out, ends);
    Describe(entry, timeSeparator, into);
  } catch (...) {
    // Takes back a half-written entry, so the caller can go on with out as it was. The values in
    // ends may already have changed.
    out.resize(before);
    throw;
  }
}

}  // namespace tvl
