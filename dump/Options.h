// tvldump's options, as one table from which the parser, --help and the man pages' option list
// (a test compares them) are made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RowWriter.h"
#include "Console.h"

namespace tvl::dump {

struct Options {
  DumpFormat format = DumpFormat::Tsv;
  int codePage = 0;                          // 0: the default
  std::optional<std::string> timeSeparator;  // as given, UTF-8
  std::optional<bool> withFileName;          // -H / --no-filename; else: more than one file
  std::optional<std::string> filesFrom;      // a list of names, "-" for standard input
  bool nullSeparated = false;                // the list's names end in NUL, not a line end
  unsigned jobs = 1;                         // 0: one per core
  std::uint64_t firstFileIndex = 0;          // --file-index-start
  std::optional<std::string> statusFile;
  std::optional<std::string> outputFile;  // -o / --output; else standard output
  std::vector<std::string> files;
};

inline constexpr unsigned MaxJobs = 256;

// What the arguments ask for.
struct Call {
  enum class Action { Convert, ShowHelp, ShowVersion, WrongCall } action = Action::Convert;
  Options options;
  std::string problem;  // for WrongCall
};

// The arguments (the program's name first) read by the options table. A wrong call changes
// nothing: every value is checked here, before anything is opened.
Call ParseArguments(const std::vector<ProgramArgument>& argv);

// The text of --help: the call, then a line or more for each row of the table, then the rest.
std::string HelpText();

// The first lines of the help, which a wrong call shows.
extern const std::string_view Usage;

// A whole number written in decimal digits only (no sign, no space), at most max.
template <typename T>
std::optional<T> DecimalNumber(std::string_view text, T max);

}  // namespace tvl::dump
