// How a Windows command line is split into arguments, and which of them were quoted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tvl/CommandLine.h"
#include "tvl/Utf.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>
#endif

namespace tvl {
namespace {

struct Case {
  const char16_t* line;
  std::vector<std::u16string> texts;
  // True as soon as quotes opened in any part of the argument, as in a"*".TVL; an escaped quote
  // does not count.
  std::vector<bool> quoted;
};

// Backslashes are special only before a quote: an even number gives half as many and the quote
// opens or closes, an odd number gives half, rounded down, and a literal quote, so a\\\"b becomes
// a\"b. Inside quotes, two quotes give a literal one and end the quoting; in """" x the fourth
// quote therefore opens it again, and the blank and x stay in the argument.
const Case Cases[] = {
    {u"p a b", {u"p", u"a", u"b"}, {false, false, false}},
    {u"\"C:\\Program Files\\t.exe\" \"a b\"\tc",
     {u"C:\\Program Files\\t.exe", u"a b", u"c"},
     {true, true, false}},
    {u"p a\\b \\\\server\\x", {u"p", u"a\\b", u"\\\\server\\x"}, {false, false, false}},
    {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}, {false, true}},
    {u"p a\\\"b", {u"p", u"a\"b"}, {false, false}},
    {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}, {false, false}},
    {u"p \"a\"\"b\"", {u"p", u"a\"b"}, {false, true}},
    {u"p \"\"\"\" x", {u"p", u"\" x"}, {false, true}},
    {u"p \"\" x", {u"p", u"", u"x"}, {false, true, false}},
    {u"p *.TVL \"*.TVL\" a\"*\".TVL", {u"p", u"*.TVL", u"*.TVL", u"a*.TVL"}, {false, false, true, true}},
    {u"p  ", {u"p"}, {false}},
};

TEST(CommandLineTest, SplitsAsWindowsDoesAndKnowsWhatWasQuoted) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.line));
    const std::vector<CommandLineArgument> args = SplitCommandLine(c.line);
    // Must stop the test on a mismatch, because the loop below indexes texts and quoted by the
    // position in args.
    ASSERT_EQ(args.size(), c.texts.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
      EXPECT_EQ(Utf16ToUtf8(args[i].text), Utf16ToUtf8(c.texts[i])) << i;
      EXPECT_EQ(args[i].quoted, c.quoted[i]) << i;
    }
#ifdef _WIN32
    // The system's own splitting agrees.
    int n = 0;
    // The casts hold because wchar_t is 16 bits wide on Windows. The array and its strings are one
    // block, which a single LocalFree releases.
    wchar_t** system = ::CommandLineToArgvW(reinterpret_cast<const wchar_t*>(c.line), &n);
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(static_cast<std::size_t>(n), args.size());
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(system[i])),
                args[static_cast<std::size_t>(i)].text)
          << i;
    }
    ::LocalFree(system);
#endif
  }
}

}  // namespace
}  // namespace tvl
