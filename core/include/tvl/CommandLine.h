// How a Windows program's command line is split into arguments: the rules of Windows' own
// CommandLineToArgvW and the C run time. Kept apart from the system layer so that the rules can be
// checked on any system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvl {

struct CommandLineArgument {
  std::u16string text;
  bool quoted = false;  // a double quote of the argument grouped or ended text (not a literal \" one)
};

// The arguments of line, the program's name first. The name runs to the next double quote when it
// begins with one, else to the first blank; it knows no escapes. The other arguments are parted by
// blanks (space, tab) outside double quotes; 2n backslashes before a double quote give n
// backslashes and the quote groups, 2n + 1 give n and a literal quote; other backslashes are
// literal; within quotes, a third double quote in a row gives a literal one.
std::vector<CommandLineArgument> SplitCommandLine(std::u16string_view line);

}  // namespace tvl
