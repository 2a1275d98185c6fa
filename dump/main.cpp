// tvldump: prints the rows that the viewer shows for install log files, as TSV, CSV or JSON Lines.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RowWriter.h"
#include "tvl/CodePage.h"
#include "tvl/Cp1252.h"
#include "tvl/Data.h"
#include "tvl/EntryPresentation.h"
#include "tvl/LogReader.h"
#include "tvl/System.h"

namespace {

constexpr const char* Usage =
    "Aufruf: tvldump [--format=tsv|csv|json] [--code-page=N] [--time-separator=C]\n"
    "                DATEI...\n";

// No line wider than 80 columns, for a console of that width.
constexpr const char* Help =
    "Aufruf: tvldump [--format=tsv|csv|json] [--code-page=N] [--time-separator=C]\n"
    "                DATEI...\n"
    "        tvldump -h | --help | --version\n"
    "\n"
    "Gibt für jede DATEI die Zeilen aus, die der Tarvok Install Protokollbetrachter\n"
    "zeigt, in UTF-8.\n"
    "\n"
    "  --format=tsv         Aktion, Daten (1), Daten (2) durch Tabulatoren getrennt\n"
    "                       (Vorgabe)\n"
    "  --format=csv         RFC 4180 mit Kopfzeile\n"
    "  --format=json        eine JSON-Zeile je Eintrag\n"
    "  --code-page=N        Codepage der Texte im Protokoll: 874 oder 1250 bis 1258\n"
    "                       (Vorgabe: die ANSI-Codepage von Windows, sonst 1252)\n"
    "  --time-separator=C   Zeichen zwischen Stunden und Minuten (Vorgabe: aus den\n"
    "                       Regionaleinstellungen)\n"
    "  -h, --help           diese Hilfe\n"
    "  --version            die Version\n"
    "\n"
    "Steuerzeichen erscheinen nie roh, weder in der Ausgabe noch in Meldungen:\n"
    "  TSV, Meldungen  \\\\ \\t \\n \\r \\0; \\xHH für andere Steuerzeichen bis 1f und für\n"
    "                  7f; \\u00HH für 80 bis 9f\n"
    "  JSON            \\\" \\\\ \\t \\n \\r; \\u00HH für alle anderen Steuerzeichen (auch\n"
    "                  7f und 80 bis 9f)\n"
    "  CSV             sichtbare Zeichen: U+2400 bis U+241F für 00 bis 1f, U+2421\n"
    "                  für 7f, \u27E8HH\u27E9 für 80 bis 9f\n"
    "In Dateinamen: ein Byte, das kein UTF-8 ist, als \\xHH in TSV und Meldungen, als\n"
    "U+FFFD in CSV und JSON; Richtungszeichen (U+061C, U+200E, U+200F, U+202A bis\n"
    "U+202E, U+2066 bis U+2069) und Zeilentrenner (U+2028, U+2029) als \\uHHHH in\n"
    "TSV, JSON und Meldungen.\n"
    "\n"
    "Bei mehreren Dateien beginnt jede Zeile mit dem Dateinamen.\n"
    "Exit-Status: 0 alles gelesen, 1 eine Datei fehlte oder war fehlerhaft (oder die\n"
    "Ausgabe schlug fehl), 2 Aufruf falsch.\n";

struct Options {
  tvl::DumpFormat format = tvl::DumpFormat::Tsv;
  int codePage = 0;                          // 0: the default
  std::optional<std::string> timeSeparator;  // as given, UTF-8
  std::vector<std::string> files;
};

// One line on stderr, escaped as TSV is, so that no control character of a file name or an
// argument reaches the terminal.
void Diagnostic(std::string_view utf8) {
  std::string line = "tvldump: ";
  tvl::AppendTsvEscapedUtf8(utf8, line);
  line += '\n';
  (void)tvl::WriteStandardStream(tvl::StandardStream::Error, line);
}

// A failed write to stdout: a message unless the reader went away.
void OutputFailed(const tvl::StreamError& error) {
  if (!error.brokenPipe) Diagnostic("Ausgabe: " + error.reason);
}

// Writes text to stdout. A failed write ends the program with status 1, as a failed row does.
[[noreturn]] void PrintAndExit(std::string_view text) {
  const tvl::StreamError error = tvl::WriteStandardStream(tvl::StandardStream::Output, text);
  if (error.failed) OutputFailed(error);
  std::exit(error.failed ? 1 : 0);
}

[[noreturn]] void UsageError(const std::string& problem) {
  Diagnostic(problem);
  (void)tvl::WriteStandardStream(tvl::StandardStream::Error,
                                 std::string(Usage) + "'tvldump --help' zeigt mehr.\n");
  std::exit(2);
}

// A single character that the code page can hold, given in UTF-8.
std::optional<char> SeparatorOf(const std::string& arg, const tvl::CodePage& page) {
  const std::optional<char32_t> c = tvl::SingleUtf8CodePoint(arg);
  if (!c) return std::nullopt;
  return page.Encode(*c);
}

// The code page of a --code-page value: one of the single-byte Windows code pages, written in
// decimal without a sign or leading zeros.
std::optional<int> CodePageNumber(const std::string& value) {
  for (const int n : tvl::SingleByteCodePages) {
    if (value == std::to_string(n)) return n;
  }
  return std::nullopt;
}

// The code page that the entries' texts are decoded in: the one asked for, else the system's ANSI
// code page where it is one of those that tvldump knows, else Windows-1252.
const tvl::CodePage& EntryCodePage(int asked) {
  static std::optional<tvl::CodePage> fromSystem;
  int number = asked;
  if (number == 0) {
    number = tvl::AnsiCodePage();
    const auto& known = tvl::SingleByteCodePages;
    if (std::find(known.begin(), known.end(), number) == known.end()) number = 1252;
  }
  if (number == 1252) return tvl::CodePage::Windows1252();
  fromSystem = tvl::CodePage::FromSystem(number);
  if (!fromSystem) {
    if (asked != 0) UsageError("Codepage " + std::to_string(number) + " kann hier nicht gelesen werden");
    return tvl::CodePage::Windows1252();
  }
  return *fromSystem;
}

// "-" followed by letters only: a short option, of which only -h exists.
bool IsShortOption(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  for (std::size_t i = 1; i < arg.size(); ++i) {
    const char c = arg[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// A file argument: on Windows, where the program and not the shell expands wildcards, a pattern
// stands for the names it matches; one that matches nothing stays, to be reported missing.
void AddFiles(const tvl::ProgramArgument& arg, std::vector<std::string>& files) {
  if (arg.pattern) {
    std::vector<std::string> names = tvl::FilesMatching(arg.text);
    if (!names.empty()) {
      files.insert(files.end(), names.begin(), names.end());
      return;
    }
  }
  files.push_back(arg.text);
}

Options ParseArguments(const std::vector<tvl::ProgramArgument>& argv) {
  Options o;
  bool optionsEnd = false;
  const std::size_t argc = argv.size();
  for (std::size_t i = 1; i < argc; ++i) {
    const std::string& arg = argv[i].text;
#ifdef _WIN32
    if (!optionsEnd && arg == "/?") PrintAndExit(Help);  // as Windows programs take it
#endif
    if (!optionsEnd && IsShortOption(arg)) {
      if (arg == "-h") PrintAndExit(Help);
      UsageError("unbekannte Option " + arg);
    }
    if (optionsEnd || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      AddFiles(argv[i], o.files);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    if (arg == "--help") PrintAndExit(Help);
    if (arg == "--version") PrintAndExit("tvldump 1.0.0.4\n");
    std::string name = arg;
    std::optional<std::string> value;
    if (const auto eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (name != "--format" && name != "--code-page" && name != "--time-separator") {
      UsageError("unbekannte Option " + arg);
    }
    if (!value) {
      if (i + 1 >= argc) UsageError(name + " braucht einen Wert");
      value = argv[++i].text;
    }
    if (name == "--format") {
      if (*value == "tsv")
        o.format = tvl::DumpFormat::Tsv;
      else if (*value == "csv")
        o.format = tvl::DumpFormat::Csv;
      else if (*value == "json")
        o.format = tvl::DumpFormat::Json;
      else
        UsageError("unbekanntes Format " + *value);
    } else if (name == "--code-page") {
      const std::optional<int> n = CodePageNumber(*value);
      if (!n) UsageError("unbekannte Codepage " + *value);
      o.codePage = *n;
    } else {
      o.timeSeparator = *value;
    }
  }
  if (o.files.empty()) UsageError("keine DATEI angegeben");
  return o;
}

// Prints the rows of one file. False when a problem was reported for it.
bool DumpFile(const std::string& file, char separator, tvl::RowWriter& out) {
  // Rows written so far go out first, so that a terminal shows the line after the file's rows.
  const auto report = [&out, &file](const std::string& reason) {
    out.Flush();
    Diagnostic(file + ": " + reason);
    return false;
  };
  // As in a freshly started viewer: a name that loads nothing shows no rows.
  std::memset(&tvl::LogHeader, 0, sizeof tvl::LogHeader);
  // Shared reading: tvldump runs never refuse each other, while a viewer reading the file refuses
  // them and they refuse the viewer.
  const tvl::LoadOutcome outcome = tvl::LoadLogIntoStore(file, tvl::FileSharing::ReadShared);
  bool ok = outcome.ok() || report(outcome.reason);
  const int count = tvl::ShownEntryCount();
  tvl::EntryTexts texts;
  for (int i = 0; i < count && !out.Failed(); ++i) {
    const tvl::TLogEntry& entry = tvl::LogEntries[static_cast<std::size_t>(i)];
    try {
      tvl::DescribeEntry(entry, separator, texts);
    } catch (const tvl::EFileDateError& e) {
      return report("Eintrag " + std::to_string(i) + ": " + e.what());
    }
    out.Row(file, i, entry.Kind, texts);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  tvl::PrepareStandardStreams();
  const Options options = ParseArguments(tvl::ProgramArguments(argc, argv));
  const tvl::CodePage& page = EntryCodePage(options.codePage);
  char separator = tvl::TimeSeparatorIn(page, tvl::RegionalTimeSeparator());
  if (options.timeSeparator) {
    const std::optional<char> given = SeparatorOf(*options.timeSeparator, page);
    if (!given) {
      UsageError("Zeittrenner muss ein Zeichen aus Windows-" + std::to_string(page.Number()) +
                 " sein: " + *options.timeSeparator);
    }
    separator = *given;
  }
  std::optional<tvl::RowWriter> out;
  int status = 0;
  const std::string* current = &options.files.front();
  try {
    out.emplace(tvl::StandardStream::Output, options.format, options.files.size() > 1, page);
    out->Header();
    tvl::InitLogStore();  // one store for every file: each load replaces what the last one left
    for (const std::string& file : options.files) {
      current = &file;
      if (!DumpFile(file, separator, *out)) status = 1;
      if (out->Failed()) break;
    }
  } catch (const std::bad_alloc&) {
    // Rows already written stay written; what is buffered goes out before the message.
    if (out) out->Flush();
    Diagnostic(*current + ": Zu wenig Arbeitsspeicher");
    status = 1;
  }
  tvl::DoneLogStore();
  if (out && !out->Flush()) {
    OutputFailed(out->Error());
    return 1;
  }
  return status;
}
