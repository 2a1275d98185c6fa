/*
 * Splits a Windows command line into arguments and notes for each whether it had quotes. The
 * program name comes first under a simpler rule, in which backslashes are plain characters, and is
 * there even for an empty line; the other arguments follow the rules for backslashes and runs of
 * quotes.
 */
#include "tvl/CommandLine.h"

namespace tvl {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<CommandLineArgument> SplitCommandLine(std::u16string_view line) {
  std::vector<CommandLineArgument> args;
  std::size_t i = 0;
  const std::size_t n = line.size();

  CommandLineArgument name;
  if (i < n && line[i] == u'"') {
    name.quoted = true;
    ++i;
    while (i < n && line[i] != u'"') name.text.push_back(line[i++]);
    if (i < n) ++i;
  } else {
    while (i < n && !IsBlank(line[i])) name.text.push_back(line[i++]);
  }
  args.push_back(std::move(name));

  while (true) {
    while (i < n && IsBlank(line[i])) ++i;
    if (i >= n) break;
    CommandLineArgument arg;
    int quotes = 0;  // 1 while within quotes; counts a run of quotes as it is read
    while (i < n && (quotes != 0 || !IsBlank(line[i]))) {
      if (line[i] == u'\\') {
        std::size_t backslashes = 0;
        while (i < n && line[i] == u'\\') {
          ++backslashes;
          ++i;
        }
        if (i < n && line[i] == u'"') {
          arg.text.append(backslashes / 2, u'\\');
          // Three backslashes and a quote give one backslash and a literal quote. After an even
          // count the quote stays unread and goes to the branch below.
          if (backslashes % 2 == 1) {
            arg.text.push_back(u'"');
            ++i;
          }
        } else {
          arg.text.append(backslashes, u'\\');
        }
        continue;
      }
      if (line[i] == u'"') {
        arg.quoted = true;
        ++quotes;
        ++i;
        while (i < n && line[i] == u'"') {
          // The third quote of a run is literal and also ends the quoted part.
          if (++quotes == 3) {
            arg.text.push_back(u'"');
            quotes = 0;
          }
          ++i;
        }
        if (quotes == 2) quotes = 0;
        continue;
      }
      arg.text.push_back(line[i++]);
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace tvl
