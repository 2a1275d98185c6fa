// tvldump: prints the rows that the viewer shows for install log files, as TSV, CSV or JSON Lines.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <system_error>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Conversion.h"
#include "RowWriter.h"
#include "tvl/System.h"
#include "tvl/TextPolicy.h"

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
    "                       936, 949, 950 oder 65001 (UTF-8) (Vorgabe: die\n"
    "                       ANSI-Codepage von Windows; unter Linux die, die Windows\n"
    "                       für das Gebiet aus LC_ALL, LC_CTYPE oder LANG hat, etwa\n"
    "                       1250 für pl_PL, 932 für ja_JP; sonst 1252). Skripte,\n"
    "                       die auf vielen Rechnern umwandeln, nennen sie.\n"
    "  --time-separator=C   Zeichen zwischen Stunden und Minuten, ein Byte in der\n"
    "                       Codepage (Vorgabe: aus den Regionaleinstellungen, sonst\n"
    "                       \":\")\n"
    "  -H, --with-filename  jede Zeile beginnt mit dem Dateinamen (Vorgabe bei\n"
    "                       mehr als einer Datei)\n"
    "  --no-filename        keine Spalte mit dem Dateinamen (TSV, CSV)\n"
    "  --files-from=LISTE   die Dateinamen aus LISTE, einer je Zeile (UTF-8; ein CR\n"
    "                       vor dem Zeilenende zählt nicht), nach den DATEIen;\n"
    "                       - liest sie von der Standardeingabe. Gelesen wird,\n"
    "                       während umgewandelt wird; jede Zeile nennt ihre Datei\n"
    "  --null               Namen in LISTE enden mit NUL statt Zeilenende\n"
    "                       (find -print0); nur mit --files-from\n"
    "  --jobs=N             N Dateien zugleich umwandeln (0: so viele wie Kerne;\n"
    "                       Vorgabe 1); die Ausgabe bleibt Byte für Byte dieselbe\n"
    "  --file-index-start=N fileIndex der ersten Datei (Vorgabe 0), wo ein Aufruf\n"
    "                       einen Teil einer längeren Liste umwandelt\n"
    "  -o, --output=DATEI   die Zeilen in DATEI statt auf die Standardausgabe, Byte\n"
    "                       für Byte (in der PowerShell statt > DATEI)\n"
    "  --status=DATEI       je Datei eine JSON-Zeile nach DATEI: file, fileIndex,\n"
    "                       status (read, missing, unreadable, damaged,\n"
    "                       out-of-memory), code (etwa no-such-file,\n"
    "                       access-denied), entries (Zeilen), entriesRead (ganz\n"
    "                       gelesene Einträge), complete, reason\n"
    "  -h, --help           diese Hilfe\n"
    "  --version            die Version\n"
    "  --                   alles danach ist DATEI, auch was mit - beginnt\n"
    "\n"
    "JSON-Zeilen: file, fileIndex (die Stelle der Datei unter den Namen, ab 0),\n"
    "index, kind, fromFile (alle 520 Bytes des Eintrags aus der Datei gelesen),\n"
    "action, data1, data2 (die Texte der Liste); dazu bei kind 12 fileSize und\n"
    "fileDate (ISO 8601, 2024-03-15T14:32:00.000, null ohne darstellbares Datum),\n"
    "bei 14 und 15 version, bei 16 regType, regInteger, regString, bei 11 und\n"
    "unbekannten Arten number.\n"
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
    "\n"
    "Exit-Status:\n"
    "  0  alle Dateien vollständig gelesen und ausgegeben\n"
    "  1  Ausgabe vollständig, doch eine Datei fehlte, war nicht lesbar oder\n"
    "     fehlerhaft (die Meldungen und --status sagen, welche)\n"
    "  2  Aufruf falsch; nichts wurde umgewandelt\n"
    "  3  Ausgabe unvollständig: ein Schreiben schlug fehl, der Arbeitsspeicher\n"
    "     reichte nicht oder die LISTE brach ab\n";

// Exit statuses: what a script can trust.
constexpr int ExitComplete = 0;      // every file read completely, every row and record written
constexpr int ExitSomeFilesBad = 1;  // complete output, but a file was missing, unreadable or damaged
constexpr int ExitWrongCall = 2;     // nothing was converted
constexpr int ExitIncomplete = 3;    // the output is incomplete: a write failed, memory ran out, the list broke off

struct Options {
  tvl::DumpFormat format = tvl::DumpFormat::Tsv;
  int codePage = 0;                          // 0: the default
  std::optional<std::string> timeSeparator;  // as given, UTF-8
  std::optional<bool> withFileName;          // -H / --no-filename; else: more than one file
  std::optional<std::string> filesFrom;      // a list of names, "-" for standard input
  bool nullSeparated = false;                // the list's names end in NUL, not a line end
  unsigned jobs = 1;                         // 0: one per core
  std::uint64_t firstFileIndex = 0;          // --file-index-start
  std::optional<std::string> statusFile;
  std::optional<std::string> outputFile;     // -o / --output; else standard output
  std::vector<std::string> files;
};

// stderr, for the messages; set up first thing.
tvl::LineOutput* errors = nullptr;

// One line on stderr: the parts one after the other, escaped as TSV is, so that no control
// character of a file name or an argument reaches the terminal. Allocates nothing.
void Diagnostic(std::initializer_list<std::string_view> parts) {
  if (errors == nullptr) return;
  tvl::FixedLine line(*errors);
  line += "tvldump: ";
  for (const std::string_view part : parts) tvl::AppendTsvEscapedUtf8(part, line);
  line += "\n";
  (void)line.Finish();
}

// What the system said of a failure, as far as memory allows.
std::string SystemWords(tvl::SystemCode code) noexcept {
  try {
    return tvl::SystemCodeText(code);
  } catch (...) {
    return {};
  }
}

// A failed write of an output: a message unless the reader went away.
void OutputFailed(std::string_view what, const tvl::StreamError& error) {
  if (!error.brokenPipe) Diagnostic({what, SystemWords(error.code)});
}

// A prepared output emptied and made the output; null, with a message, when it cannot be emptied.
std::unique_ptr<tvl::OutputStream> Take(tvl::PreparedOutput& prepared, const std::string& name) {
  tvl::SystemCode code = 0;
  std::unique_ptr<tvl::OutputStream> out = prepared.Take(code);
  if (out == nullptr) Diagnostic({name, ": ", tvl::OutputFailedText(code)});
  return out;
}

// What the arguments ask for.
struct Call {
  enum class Action { Convert, ShowHelp, ShowVersion, WrongCall } action = Action::Convert;
  Options options;
  std::string problem;  // for WrongCall
};

// Writes text to stdout: ExitComplete, or ExitIncomplete when stdout cannot take it.
int Print(std::string_view text) {
  const tvl::StreamError error = tvl::WriteStandardStream(tvl::StandardStream::Output, text);
  if (error.failed) OutputFailed("Ausgabe: ", error);
  return error.failed ? ExitIncomplete : ExitComplete;
}

int WrongCall(std::string_view problem) {
  Diagnostic({problem});
  if (errors != nullptr) errors->Write(std::string(Usage) + "'tvldump --help' zeigt mehr.\n");
  return ExitWrongCall;
}

// The code page of a --code-page value: one of the code pages a log's texts can be in, written
// in decimal without a sign or leading zeros.
std::optional<int> CodePageNumber(const std::string& value) {
  if (value.empty() || value.size() > 5 || value.front() == '0') return std::nullopt;
  int n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (!tvl::IsEntryCodePage(n)) return std::nullopt;
  return n;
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

// A --file-index-start value: a whole number below 10^18, in decimal.
std::optional<std::uint64_t> FileIndexStart(const std::string& value) {
  if (value.empty() || value.size() > 18) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

// "-" followed by letters only: a short option (-h, -H, -o).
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

Call ParseArguments(const std::vector<tvl::ProgramArgument>& argv) {
  Call call;
  Options& o = call.options;
  const auto wrong = [&call](std::string problem) {
    call.action = Call::Action::WrongCall;
    call.problem = std::move(problem);
    return call;
  };
  const auto answer = [&call](Call::Action action) {
    call.action = action;
    return call;
  };
  bool optionsEnd = false;
  const std::size_t argc = argv.size();
  for (std::size_t i = 1; i < argc; ++i) {
    const std::string& arg = argv[i].text;
#ifdef _WIN32
    if (!optionsEnd && arg == "/?") return answer(Call::Action::ShowHelp);  // as Windows programs take it
#endif
    if (!optionsEnd && IsShortOption(arg)) {
      if (arg == "-h") return answer(Call::Action::ShowHelp);
      if (arg == "-H") {
        o.withFileName = true;
        continue;
      }
      if (arg == "-o") {
        if (i + 1 >= argc) return wrong("-o braucht einen Wert");
        o.outputFile = argv[++i].text;
        continue;
      }
      return wrong("unbekannte Option " + arg);
    }
    if (optionsEnd || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      AddFiles(argv[i], o.files);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    if (arg == "--help") return answer(Call::Action::ShowHelp);
    if (arg == "--version") return answer(Call::Action::ShowVersion);
    std::string name = arg;
    std::optional<std::string> value;
    if (const auto eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (name == "--with-filename" || name == "--no-filename" || name == "--null") {
      if (value) return wrong(name + " nimmt keinen Wert");
      if (name == "--null") {
        o.nullSeparated = true;
      } else {
        o.withFileName = name == "--with-filename";
      }
      continue;
    }
    if (name != "--format" && name != "--code-page" && name != "--time-separator" && name != "--files-from" &&
        name != "--jobs" && name != "--status" && name != "--file-index-start" && name != "--output") {
      return wrong("unbekannte Option " + arg);
    }
    if (!value) {
      if (i + 1 >= argc) return wrong(name + " braucht einen Wert");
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
        return wrong("unbekanntes Format " + *value);
    } else if (name == "--code-page") {
      const std::optional<int> n = CodePageNumber(*value);
      if (!n) return wrong("unbekannte Codepage " + *value);
      o.codePage = *n;
    } else if (name == "--files-from") {
      o.filesFrom = *value;
    } else if (name == "--jobs") {
      const std::optional<unsigned> n = JobCount(*value);
      if (!n) return wrong("--jobs braucht eine Zahl von 0 bis " + std::to_string(MaxJobs) + ": " + *value);
      o.jobs = *n;
    } else if (name == "--status") {
      o.statusFile = *value;
    } else if (name == "--output") {
      o.outputFile = *value;
    } else if (name == "--file-index-start") {
      const std::optional<std::uint64_t> n = FileIndexStart(*value);
      if (!n) return wrong("--file-index-start braucht eine Zahl ab 0: " + *value);
      o.firstFileIndex = *n;
    } else {
      o.timeSeparator = *value;
    }
  }
  if (o.nullSeparated && !o.filesFrom) return wrong("--null gilt nur mit --files-from");
  if (o.files.empty() && !o.filesFrom) return wrong("keine DATEI angegeben");
  return call;
}

// Writes what became of a file after its rows: the problems on stderr, the status record; and
// keeps what the exit status must say. Allocates nothing.
struct Delivery {
  tvl::LineOutput& rows;
  tvl::LineOutput* status;
  std::uint64_t firstFileIndex;
  bool someFileBad = false;
  bool incomplete = false;

  // False when the rows' output failed and nothing more can be written.
  bool Deliver(std::size_t index, const std::string& file, const tvl::Converted& result) {
    // Rows go out before the problems, so that a terminal shows the message after the file's rows.
    rows.Write(result.rows);
    result.ForEachProblem([&](std::initializer_list<std::string_view> parts) {
      tvl::FixedLine line(*errors);
      line += "tvldump: ";
      tvl::AppendTsvEscapedUtf8(file, line);
      line += ": ";
      for (const std::string_view part : parts) tvl::AppendTsvEscapedUtf8(part, line);
      line += "\n";
      (void)line.Finish();
    });
    if (!result.Complete()) someFileBad = true;
    if (result.MemoryRanOut()) incomplete = true;  // that file's rows stop early
    if (rows.Failed()) return false;
    if (status != nullptr && !tvl::WriteStatusRecord(*status, file, firstFileIndex + index, result)) {
      OutputFailed("Statusdatei: ", status->Error());
      incomplete = true;
      status = nullptr;
    }
    return true;
  }

  int ExitStatus() const {
    if (incomplete || rows.Failed()) return ExitIncomplete;
    return someFileBad ? ExitSomeFilesBad : ExitComplete;
  }
};

int Run(int argc, char** argv) {
  const Call call = ParseArguments(tvl::ProgramArguments(argc, argv));
  switch (call.action) {
    case Call::Action::ShowHelp: return Print(Help);
    case Call::Action::ShowVersion: return Print("tvldump 1.0.0.4\n");
    case Call::Action::WrongCall: return WrongCall(call.problem);
    case Call::Action::Convert: break;
  }
  const Options& options = call.options;
  std::string problem;
  const std::optional<tvl::TextPolicy> text =
      tvl::ChooseTextPolicy({options.codePage, options.timeSeparator}, &problem);
  if (!text) return WrongCall(problem);
  tvl::ConversionSettings settings;
  settings.format = options.format;
  settings.entryPage = text->entries;
  settings.timeSeparator = text->timeSeparator;
  settings.firstFileIndex = options.firstFileIndex;
  std::unique_ptr<tvl::InputFile> list;
  if (options.filesFrom) {
    tvl::SystemCode code = 0;
    list = tvl::OpenInputStream(*options.filesFrom, code);
    if (list == nullptr) {
      Diagnostic({*options.filesFrom, ": ", tvl::StreamOpenFailedText(code)});
      return ExitWrongCall;
    }
  }
  // Every output is opened before any is emptied: a call that cannot open one changes none.
  std::unique_ptr<tvl::PreparedOutput> preparedStatus, preparedRows;
  for (const auto& [name, prepared] : {std::pair{&options.statusFile, &preparedStatus},
                                       std::pair{&options.outputFile, &preparedRows}}) {
    if (!*name) continue;
    tvl::SystemCode code = 0;
    *prepared = tvl::PrepareOutputFile(**name, code);
    if (*prepared == nullptr) {
      Diagnostic({**name, ": ", tvl::OutputFailedText(code)});
      return ExitWrongCall;
    }
  }
  std::optional<tvl::LineOutput> status;
  if (preparedStatus) {
    std::unique_ptr<tvl::OutputStream> file = Take(*preparedStatus, *options.statusFile);
    if (file == nullptr) return ExitIncomplete;
    status.emplace(std::move(file));
  }
  // The rows' output: a file made (or emptied) here, or standard output.
  std::unique_ptr<tvl::OutputStream> rowStream = preparedRows ? Take(*preparedRows, *options.outputFile)
                                                              : tvl::OpenStandardStream(tvl::StandardStream::Output);
  if (rowStream == nullptr) return ExitIncomplete;

  // With more than one name, or a list (which is read as it goes: how many names it holds is not
  // known before the rows begin), rows name their file by default.
  settings.withFileColumn = options.withFileName.value_or(options.files.size() > 1 || options.filesFrom.has_value());
  unsigned jobs = options.jobs == 0 ? std::max(1u, std::thread::hardware_concurrency()) : options.jobs;
  if (!options.filesFrom) jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, options.files.size()));

  tvl::NameSource names(options.files, std::move(list), options.nullSeparated);
  tvl::LineOutput output(std::move(rowStream));
  Delivery delivery{output, status ? &*status : nullptr, options.firstFileIndex};
  output.Write(tvl::HeaderLine(settings.format, settings.withFileColumn));

  // Each job has a store of its own; as many as memory allows.
  std::vector<std::unique_ptr<tvl::Converter>> converters;
  std::atomic<std::size_t> turn{0};
  try {
    converters.reserve(jobs);
    for (unsigned k = 0; k < jobs; ++k) {
      converters.push_back(std::make_unique<tvl::Converter>(settings, output, jobs == 1 ? nullptr : &turn));
    }
  } catch (const std::bad_alloc&) {
  }
  bool converted = false;
  if (converters.size() > 1 && !output.Failed()) {
    // Several jobs: the file next in order streams; the rows its converter kept go out here.
    try {
      tvl::ConvertInOrder(names, converters, turn, [&delivery](std::size_t index, const std::string& name,
                                                               tvl::Converted& result) {
        return delivery.Deliver(index, name, result);
      });
      converted = true;
    } catch (const std::bad_alloc&) {  // no memory to set the jobs up: one job does the work
    }
  }
  if (!converted && !output.Failed()) {
    // One job: rows stream out as they are made. A file for which no converter can be made (no
    // memory for its store) is out of memory; the next one tries again.
    std::string name;
    for (std::size_t index = 0; names.Next(name); ++index) {
      if (converters.empty()) {
        try {
          converters.push_back(std::make_unique<tvl::Converter>(settings, output));
        } catch (const std::bad_alloc&) {
        }
      }
      turn.store(index);
      const tvl::Converted result =
          converters.empty() ? tvl::WithoutConverter() : converters.front()->Convert(name, index);
      if (!delivery.Deliver(index, name, result)) break;
    }
  }
  if (output.Failed()) OutputFailed("Ausgabe: ", output.Error());
  if (names.Failed()) {
    Diagnostic({*options.filesFrom, ": ", names.Failure().empty() ? tvl::OutOfMemoryText : names.Failure()});
    delivery.incomplete = true;
  }
  return delivery.ExitStatus();
}

}  // namespace

int main(int argc, char** argv) {
  if (!tvl::PrepareStandardStreams()) return ExitIncomplete;  // nowhere safe to write to
  std::optional<tvl::LineOutput> errorOutput;
  try {
    errorOutput.emplace(tvl::OpenStandardStream(tvl::StandardStream::Error));
    errors = &*errorOutput;
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Memory ran out where no file's conversion could go on (the arguments, the settings, the
    // list's buffer): the output is incomplete.
    Diagnostic({tvl::OutOfMemoryText});
    if (errors == nullptr) {
      try {
        (void)tvl::WriteStandardStream(tvl::StandardStream::Error, "tvldump: Zu wenig Arbeitsspeicher\n");
      } catch (...) {  // a console that cannot be given the text
      }
    }
  } catch (const std::system_error& e) {  // the system refused a lock or a wait
    Diagnostic({"Systemfehler: ", e.what()});
  }
  return ExitIncomplete;
}
