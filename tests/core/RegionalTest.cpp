// The time separator of the regional settings: read from the two kinds of time format systems
// give, and from the user's settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tvl/System.h"

namespace tvl {
namespace {

TEST(RegionalTest, SeparatorOfWindowsStylePatterns) {
  const struct {
    const char16_t* pattern;
    char separator;
  } cases[] = {
      {u"HH:mm", ':'},     {u"H.mm", '.'},       {u"h:mm tt", ':'},       {u"HH:mm:ss", ':'},
      {u"HH 'h' mm", ':'}, {u"HH'h'mm", ':'},    {u"'um' HH-mm", '-'},    {u"HHmm", ':'},
      {u"", ':'},          {u"HH\u2236mm", ':'}, {u"HH\u00B7mm", '\xB7'}, {u"HH\xD83Dmm", ':'},
      {u"tt h.mm", '.'},   {u"HH mm", ' '},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::u16string_view(c.pattern).size() << " units");
    EXPECT_EQ(TimeSeparatorOfPattern(c.pattern), c.separator);
  }
}

TEST(RegionalTest, SeparatorOfStrftimeFormats) {
  const struct {
    const char* format;
    char separator;
  } cases[] = {
      {"%H:%M:%S", ':'},
      {"%H.%M.%S", '.'},
      {"%T", ':'},
      {"%R", ':'},
      {"%r", ':'},
      {"%k.%M", '.'},
      {"%OH-%OM", '-'},
      {"%Hh%M", ':'},
      {"%H%M", ':'},
      {"", ':'},
      {"%M:%S", ':'},
      {"%H\xC2\xB7%M", '\xB7'},
      {"%H\xE2\x88\xB6%M", ':'},
      {"%H::%M", ':'},
      {"%l", ':'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(TimeSeparatorOfStrftime(c.format), c.separator);
  }
  EXPECT_EQ(TimeSeparatorOfStrftime("%r", "%I.%M.%S %p"), '.');
}

#ifndef _WIN32
// The POSIX locale that LC_ALL, LC_TIME or LANG names (the tests' LOCPATH holds them).
TEST(RegionalTest, SeparatorOfTheUsersLocale) {
  const struct {
    const char* variable;
    const char* value;
    char separator;
  } cases[] = {
      {"LC_ALL", "de_DE.UTF-8", ':'}, {"LC_ALL", "fi_FI.UTF-8", '.'}, {"LC_TIME", "fi_FI.UTF-8", '.'},
      {"LANG", "fi_FI.UTF-8", '.'},   {"LC_ALL", "en_US.UTF-8", ':'}, {"LC_ALL", "xx_YY.UTF-8", ':'},
      {"LC_ALL", "C", ':'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.variable << "=" << c.value);
    for (const char* v : {"LC_ALL", "LC_TIME", "LANG"}) ::unsetenv(v);
    ::setenv(c.variable, c.value, 1);
    EXPECT_EQ(RegionalTimeSeparator(), c.separator);
  }
  for (const char* v : {"LC_ALL", "LC_TIME", "LANG"}) ::unsetenv(v);
}
#endif

}  // namespace
}  // namespace tvl
