// tvldump: prints the rows that the viewer shows for install log files, as TSV, CSV or JSON Lines.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Conversion.h"
#include "RowWriter.h"
#include "tvl/CodePage.h"
#include "tvl/Cp1252.h"
#include "tvl/System.h"

namespace {

constexpr const char* Usage =
    "Aufruf: tvldump [--format=tsv|csv|json|excel] [OPTION]... DATEI...\n"
    "        tvldump [--format=tsv|csv|json|excel] [OPTION]... --files-from=LISTE\n";

// No line wider than 80 columns, for a console of that width.
constexpr const char* Help =
    "Aufruf: tvldump [--format=tsv|csv|json|excel] [OPTION]... DATEI...\n"
    "        tvldump [--format=tsv|csv|json|excel] [OPTION]... --files-from=LISTE\n"
    "        tvldump -h | --help | --version\n"
    "\n"
    "Gibt für jede DATEI die Zeilen aus, die der Tarvok Install Protokollbetrachter\n"
    "zeigt, in UTF-8, in der Reihenfolge der Dateien.\n"
    "\n"
    "  --format=tsv         Aktion, Daten (1), Daten (2) durch Tabulatoren getrennt\n"
    "                       (Vorgabe)\n"
    "  --format=csv         RFC 4180 mit einer Kopfzeile\n"
    "  --format=json        eine JSON-Zeile je Eintrag, mit den Feldern des Eintrags\n"
    "  --format=excel       für Excel per Doppelklick: UTF-8 mit BOM, \";\" zwischen\n"
    "                       den Zellen, CRLF; ' vor = + - @ am Zellanfang\n"
    "  --code-page=N        Codepage der Texte im Protokoll: 874, 1250 bis 1258, 932,\n"
    "                       936, 949 oder 950 (Vorgabe: die ANSI-Codepage von\n"
    "                       Windows; unter Linux die, die Windows für das Gebiet\n"
    "                       aus LC_ALL, LC_CTYPE oder LANG hat, etwa 1250 für\n"
    "                       pl_PL, 932 für ja_JP; sonst 1252). Skripte, die auf\n"
    "                       vielen Rechnern umwandeln, nennen sie.\n"
    "  --time-separator=C   Zeichen zwischen Stunden und Minuten (Vorgabe: aus den\n"
    "                       Regionaleinstellungen)\n"
    "  -H, --with-filename  jede Zeile beginnt mit dem Dateinamen (Vorgabe bei\n"
    "                       mehr als einer Datei)\n"
    "  --no-filename        keine Spalte mit dem Dateinamen (TSV, CSV)\n"
    "  --files-from=LISTE   die Dateinamen aus LISTE, einer je Zeile (UTF-8), nach\n"
    "                       den DATEIen; - liest sie von der Standardeingabe\n"
    "  --null               Namen in LISTE enden mit NUL statt Zeilenende\n"
    "                       (find -print0)\n"
    "  --jobs=N             N Dateien zugleich umwandeln (0: so viele wie Kerne;\n"
    "                       Vorgabe 1); die Ausgabe bleibt Byte für Byte dieselbe\n"
    "  --status=DATEI       je Datei eine JSON-Zeile nach DATEI: file, status\n"
    "                       (read, missing, unreadable, damaged, out-of-memory),\n"
    "                       code, entries, complete, reason\n"
    "  -h, --help           diese Hilfe\n"
    "  --version            die Version\n"
    "\n"
    "JSON-Zeilen: file, index, kind, action, data1, data2 (die Texte der Liste);\n"
    "dazu bei kind 12 fileSize und fileDate (ISO 8601, 2024-03-15T14:32:00.000,\n"
    "null ohne darstellbares Datum), bei 16 regType, regInteger, regString, bei 11\n"
    "und unbekannten Arten number.\n"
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
    "Jede Zeile bis 4096 Byte geht in einem Stück hinaus: schreiben mehrere tvldump\n"
    "in eine Pipe, mischen sich ihre Zeilen, doch keine solche wird zerrissen.\n"
    "Exit-Status: 0 alles gelesen, 1 eine Datei fehlte oder war fehlerhaft (oder die\n"
    "Ausgabe schlug fehl), 2 Aufruf falsch.\n";

struct Options {
  tvl::DumpFormat format = tvl::DumpFormat::Tsv;
  int codePage = 0;                          // 0: the default
  std::optional<std::string> timeSeparator;  // as given, UTF-8
  std::optional<bool> withFileName;          // -H / --no-filename; else: more than one file
  std::optional<std::string> filesFrom;      // a list of names, "-" for standard input
  bool nullSeparated = false;                // the list's names end in NUL, not a line end
  unsigned jobs = 1;                         // 0: one per core
  std::optional<std::string> statusFile;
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

// The code page of a --code-page value: one of the ANSI code pages of Windows, written in decimal
// without a sign or leading zeros.
std::optional<int> CodePageNumber(const std::string& value) {
  if (value.empty() || value.size() > 4 || value.front() == '0') return std::nullopt;
  int n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (!tvl::IsWindowsAnsiCodePage(n)) return std::nullopt;
  return n;
}

// The code page that the entries' texts are decoded in: the one asked for, else the system's ANSI
// code page (on Linux the one Windows has for the user's locale) where it is one of those that
// tvldump knows, else Windows-1252.
const tvl::CodePage& EntryCodePage(int asked) {
  static std::optional<tvl::CodePage> fromSystem;
  int number = asked;
  if (number == 0) {
    number = tvl::AnsiCodePage();
    if (!tvl::IsWindowsAnsiCodePage(number)) number = 1252;
  }
  if (number == 1252) return tvl::CodePage::Windows1252();
  fromSystem = tvl::CodePage::FromSystem(number);
  if (!fromSystem) {
    if (asked != 0) UsageError("Codepage " + std::to_string(number) + " kann hier nicht gelesen werden");
    return tvl::CodePage::Windows1252();
  }
  return *fromSystem;
}

constexpr unsigned MaxJobs = 256;

// A --jobs value: a whole number from 0 to MaxJobs, in decimal.
std::optional<unsigned> JobCount(const std::string& value) {
  if (value.empty() || value.size() > 3) return std::nullopt;
  unsigned n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n > MaxJobs) return std::nullopt;
  return n;
}

// The names of a --files-from list: one a line, or each ending in NUL. Empty names are passed
// over; a list made on Windows may end its lines in CR LF there, and begin with the byte-order mark
// that Windows' editors and PowerShell write before UTF-8.
std::vector<std::string> NamesOfList(std::string_view list, bool nullSeparated) {
  if (list.substr(0, 3) == "\xEF\xBB\xBF") list.remove_prefix(3);
  std::vector<std::string> names;
  const char end = nullSeparated ? '\0' : '\n';
  while (!list.empty()) {
    const std::size_t at = list.find(end);
    std::string_view name = list.substr(0, at);
    list.remove_prefix(at == std::string_view::npos ? list.size() : at + 1);
#ifdef _WIN32
    if (!nullSeparated && !name.empty() && name.back() == '\r') name.remove_suffix(1);
#endif
    if (!name.empty()) names.emplace_back(name);
  }
  return names;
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
      if (arg == "-H") {
        o.withFileName = true;
        continue;
      }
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
    if (name == "--with-filename" || name == "--no-filename" || name == "--null") {
      if (value) UsageError(name + " nimmt keinen Wert");
      if (name == "--null") {
        o.nullSeparated = true;
      } else {
        o.withFileName = name == "--with-filename";
      }
      continue;
    }
    if (name != "--format" && name != "--code-page" && name != "--time-separator" && name != "--files-from" &&
        name != "--jobs" && name != "--status") {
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
      else if (*value == "excel")
        o.format = tvl::DumpFormat::Excel;
      else
        UsageError("unbekanntes Format " + *value);
    } else if (name == "--code-page") {
      const std::optional<int> n = CodePageNumber(*value);
      if (!n) UsageError("unbekannte Codepage " + *value);
      o.codePage = *n;
    } else if (name == "--files-from") {
      o.filesFrom = *value;
    } else if (name == "--jobs") {
      const std::optional<unsigned> n = JobCount(*value);
      if (!n) UsageError("--jobs braucht eine Zahl von 0 bis " + std::to_string(MaxJobs) + ": " + *value);
      o.jobs = *n;
    } else if (name == "--status") {
      o.statusFile = *value;
    } else {
      o.timeSeparator = *value;
    }
  }
  if (o.files.empty() && !o.filesFrom) UsageError("keine DATEI angegeben");
  return o;
}

// Writes what became of a file after its rows: the problems on stderr, the status record.
// False when the output failed and nothing more can be written.
struct Delivery {
  tvl::LineOutput& rows;
  tvl::LineOutput* status;
  int exitStatus = 0;

  bool Deliver(const std::string& file, const tvl::Converted& result) {
    // Rows go out before the problems, so that a terminal shows the message after the file's rows.
    rows.Write(result.rows);
    for (const std::string& message : result.Messages()) Diagnostic(file + ": " + message);
    if (!result.Complete()) exitStatus = 1;
    if (rows.Failed()) return false;
    if (status != nullptr && !status->Write(tvl::StatusRecord(file, result))) {
      Diagnostic("Statusdatei: " + status->Error().reason);
      exitStatus = 1;
      status = nullptr;
    }
    // Memory that ran out for one file would run out for the next: the rows so far stay.
    return !result.outOfMemory;
  }
};

}  // namespace

int main(int argc, char** argv) {
  tvl::PrepareStandardStreams();
  Options options = ParseArguments(tvl::ProgramArguments(argc, argv));
  if (options.filesFrom) {
    std::string list, reason;
    if (!tvl::ReadWholeInput(*options.filesFrom, list, reason)) {
      Diagnostic(*options.filesFrom + ": " + reason);
      return 2;
    }
    std::vector<std::string> named = NamesOfList(list, options.nullSeparated);
    options.files.insert(options.files.end(), std::make_move_iterator(named.begin()),
                         std::make_move_iterator(named.end()));
  }
  const tvl::CodePage& page = EntryCodePage(options.codePage);
  tvl::ConversionSettings settings;
  settings.format = options.format;
  settings.withFileColumn = options.withFileName.value_or(options.files.size() > 1);
  settings.entryPage = &page;
  settings.timeSeparator = tvl::TimeSeparatorIn(page, tvl::RegionalTimeSeparator());
  if (options.timeSeparator) {
    const std::optional<char> given = SeparatorOf(*options.timeSeparator, page);
    if (!given) {
      UsageError("Zeittrenner muss ein Zeichen aus Windows-" + std::to_string(page.Number()) +
                 " sein: " + *options.timeSeparator);
    }
    settings.timeSeparator = *given;
  }
  std::optional<tvl::LineOutput> status;
  if (options.statusFile) {
    std::string reason;
    std::unique_ptr<tvl::OutputStream> file = tvl::CreateOutputFile(*options.statusFile, reason);
    if (!file) {
      Diagnostic(*options.statusFile + ": " + reason);
      return 2;
    }
    status.emplace(std::move(file));
  }
  tvl::LineOutput output(tvl::OpenStandardStream(tvl::StandardStream::Output));
  Delivery delivery{output, status ? &*status : nullptr};

  unsigned jobs = options.jobs == 0 ? std::max(1u, std::thread::hardware_concurrency()) : options.jobs;
  jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(options.files.size(), 1)));
  {
    tvl::RowWriter header(settings.format, settings.withFileColumn, page, &output);
    header.Header();
    header.Flush();
  }
  // Each job has a store of its own; memory for the first is memory for the first file.
  std::vector<std::unique_ptr<tvl::Converter>> converters;
  std::atomic<std::size_t> turn{0};
  try {
    for (unsigned k = 0; k < jobs; ++k) {
      converters.push_back(std::make_unique<tvl::Converter>(settings, output, jobs == 1 ? nullptr : &turn));
    }
  } catch (const std::bad_alloc&) {
    Diagnostic((options.files.empty() ? std::string("tvldump") : options.files.front()) +
               ": Zu wenig Arbeitsspeicher");
    return 1;
  }
  if (jobs == 1) {
    // One job: rows stream out as they are made.
    tvl::Converter& converter = *converters.front();
    for (const std::string& file : options.files) {
      tvl::Converted result = converter.Convert(file);
      if (!delivery.Deliver(file, result)) break;
    }
  } else {
    // Several jobs: the file next in order streams; the rows its converter kept go out here.
    tvl::ConvertInOrder(options.files, converters, turn, [&](std::size_t i, tvl::Converted& result) {
      return delivery.Deliver(options.files[i], result);
    });
  }
  if (output.Failed()) {
    OutputFailed(output.Error());
    return 1;
  }
  return delivery.exitStatus;
}
