// The time separator of the regional settings: read from the two kinds of time format systems
// give, and from the user's settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tvl/System.h"
#include "tvl/TimePatterns.h"

namespace tvl {
namespace {

// Pins down what counts as a time separator: a single character standing between the hours and the
// minutes. Two table tests feed format strings straight to the parsers; the third sets locale
// variables of the process and asks RegionalTimeSeparator. An empty optional is the answer when
// the fields touch, when a letter or several characters part them, or when the locale is unknown.
TEST(RegionalTest, SeparatorOfWindowsStylePatterns) {
  // Quoted text before the hours is skipped, so "'um' HH-mm" gives '-', but between the fields it
  // leaves no separator. Half a surrogate pair gives none either.
  const struct {
    const char16_t* pattern;
    std::optional<char32_t> separator;
  } cases[] = {
      {u"HH:mm", U':'},         {u"H.mm", U'.'},          {u"h:mm tt", U':'},         {u"HH:mm:ss", U':'},
      {u"HH 'h' mm", {}},       {u"HH'h'mm", {}},         {u"'um' HH-mm", U'-'},      {u"HHmm", {}},
      {u"", {}},                {u"HH\u2236mm", U'\u2236'}, {u"HH\u00B7mm", U'\u00B7'}, {u"HH\xD83Dmm", {}},
      {u"tt h.mm", U'.'},       {u"HH mm", U' '},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::u16string_view(c.pattern).size() << " units");
    EXPECT_EQ(TimeSeparatorOfPattern(c.pattern), c.separator);
  }
}

TEST(RegionalTest, SeparatorOfStrftimeFormats) {
  const struct {
    const char* format;
    std::optional<char32_t> separator;
  } cases[] = {
      {"%H:%M:%S", U':'},
      {"%H.%M.%S", U'.'},
      {"%T", U':'},
      {"%R", U':'},
      {"%r", U':'},
      {"%k.%M", U'.'},
      {"%OH-%OM", U'-'},
      {"%Hh%M", {}},
      {"%H%M", {}},
      {"", {}},
      {"%M:%S", {}},
      {"%H\xC2\xB7%M", U'\u00B7'},
      {"%H\xE2\x88\xB6%M", U'\u2236'},
      {"%H::%M", {}},
      {"%l", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(TimeSeparatorOfStrftime(c.format), c.separator);
  }
  // The second argument says what %r stands for; without it, the table above expects ':'.
  EXPECT_EQ(TimeSeparatorOfStrftime("%r", "%I.%M.%S %p"), U'.');
}

#ifndef _WIN32
// The POSIX locale that LC_ALL, LC_TIME or LANG names (the tests' LOCPATH holds them).
TEST(RegionalTest, SeparatorOfTheUsersLocale) {
  const struct {
    const char* variable;
    const char* value;
    std::optional<char32_t> separator;
  } cases[] = {
      {"LC_ALL", "de_DE.UTF-8", U':'}, {"LC_ALL", "fi_FI.UTF-8", U'.'}, {"LC_TIME", "fi_FI.UTF-8", U'.'},
      {"LANG", "fi_FI.UTF-8", U'.'},   {"LC_ALL", "en_US.UTF-8", U':'}, {"LC_ALL", "xx_YY.UTF-8", {}},
      {"LC_ALL", "C", U':'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.variable << "=" << c.value);
    // Clears all three first, because an LC_ALL left from an earlier case would override LC_TIME
    // and LANG.
    for (const char* v : {"LC_ALL", "LC_TIME", "LANG"}) ::unsetenv(v);
    ::setenv(c.variable, c.value, 1);
    EXPECT_EQ(RegionalTimeSeparator(), c.separator);
  }
  for (const char* v : {"LC_ALL", "LC_TIME", "LANG"}) ::unsetenv(v);
}
#endif

}  // namespace
}  // namespace tvl
