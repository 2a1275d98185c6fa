// Fuzz target: one 520-byte entry plus a time separator for DescribeEntry, and the first eight
// bytes as a double for FormatFileDate. Short inputs are padded with zeros.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "tvl/EntryPresentation.h"

namespace {

#define FUZZ_CHECK(cond)           \
  do {                             \
    if (!(cond)) __builtin_trap(); \
  } while (0)

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "DD.MM.YYYY HH?NN" with a year of four or more digits.
void CheckDateText(const std::string& s, char sep) {
  FUZZ_CHECK(s.size() >= 16);
  const std::size_t y = s.size() - 16;  // digits of the year beyond four
  FUZZ_CHECK(IsDigit(s[0]) && IsDigit(s[1]) && s[2] == '.' && IsDigit(s[3]) && IsDigit(s[4]) && s[5] == '.');
  for (std::size_t i = 6; i < 10 + y; ++i) FUZZ_CHECK(IsDigit(s[i]));
  FUZZ_CHECK(s[10 + y] == ' ' && s[13 + y] == sep);
  const int hour = (s[11 + y] - '0') * 10 + (s[12 + y] - '0');
  const int minute = (s[14 + y] - '0') * 10 + (s[15 + y] - '0');
  FUZZ_CHECK(hour >= 0 && hour < 24 && minute >= 0 && minute < 60);
  const int day = (s[0] - '0') * 10 + (s[1] - '0');
  const int month = (s[3] - '0') * 10 + (s[4] - '0');
  const bool zeroDate = s.compare(0, 10, "00.00.0000") == 0;
  FUZZ_CHECK(zeroDate || (day >= 1 && day <= 31 && month >= 1 && month <= 12));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  unsigned char bytes[sizeof(tvl::TLogEntry) + 1] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  tvl::TLogEntry entry;
  std::memcpy(&entry, bytes, sizeof entry);
  const char sep = static_cast<char>(bytes[sizeof entry]);

  try {
    const tvl::EntryTexts t = tvl::DescribeEntry(entry, sep);
    FUZZ_CHECK(!t.ActionText.empty());
    FUZZ_CHECK(t.DataText1.size() <= 255 + 8);
    FUZZ_CHECK(t.DataText2.size() <= 256 + 40);
  } catch (const tvl::EFileDateError&) {
    FUZZ_CHECK(entry.Kind == tvl::lkFileBackup);
  }

  double value;
  std::memcpy(&value, bytes, sizeof value);
  bool failed = false;
  try {
    CheckDateText(tvl::FormatFileDate(value, sep), sep);
  } catch (const tvl::EFileDateError&) {
    failed = true;
  }
  // Fails exactly for NaN, infinities and magnitudes that round to 2^32 days or more.
  const bool expectFail = !std::isfinite(value) || std::fabs(value) >= 4294967296.0;
  FUZZ_CHECK(failed == expectFail);
  return 0;
}
