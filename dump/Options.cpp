/*
 * Turns the command line into a Call and writes the help, both from the rows of Table.
 * ParseArguments runs a Parser over the arguments from left to right; an option is looked up in
 * Table, and its row's function checks the value and stores it in the Call's options. Such a
 * function reports a problem by returning text, which the Parser turns into a WrongCall. The walk
 * ends at the first wrong argument or request for help or the version, and checks that concern
 * several options together wait until the walk is over. HelpText goes through the same rows from
 * top to bottom, so their order is the order of the help.
 */
#include "Options.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

#include "tvl/InterfaceTexts.h"
#include "tvl/TextPolicy.h"

namespace tvl::dump {
namespace {

// A problem with a value; empty when the value was taken.
using Take = std::string (*)(Options& options, const std::string& value);

// One row of the table: an option as --help shows it and as the parser takes it.
struct Option {
  char shortName;              // 0: none
  std::string_view longName;   // without "--"; empty for "--" itself, which ends the options
  std::string_view argument;   // none; a name in capitals for any value; else the one value shown
  std::string_view help;       // its lines, "\n" between them, each at most 57 columns
  Take take;                   // null for an option that asks for an answer
  // Read only where take is null. A value other than Convert ends the loop in Parser::Run, so
  // arguments after --help or --version are not looked at.
  Call::Action answer = Call::Action::Convert;
};

// The parser does not compare a value with the argument column of Table, so the names here and the
// four format rows must be kept in step by hand. The match is exact: "JSON" is refused.
std::string SetFormat(Options& o, const std::string& value) {
  if (value == "tsv") {
    o.format = DumpFormat::Tsv;
  } else if (value == "csv") {
    o.format = DumpFormat::Csv;
  } else if (value == "json") {
    o.format = DumpFormat::Json;
  } else if (value == "excel") {
    o.format = DumpFormat::Excel;
  } else {
    return "unbekanntes Format " + value;
  }
  return {};
}

std::string SetCodePage(Options& o, const std::string& value) {
  // One of the code pages a log's texts can be in, without leading zeros.
  const std::optional<int> n = value.starts_with('0') ? std::nullopt : DecimalNumber<int>(value, 99999);
  // A leading zero leaves n empty: "01252" is refused although it would parse as 1252, and so is
  // "0", which in Options stands for the default. The test of n comes first because *n must not be
  // read when it is empty.
  if (!n || !IsEntryCodePage(*n)) return "unbekannte Codepage " + value;
  o.codePage = *n;
  return {};
}

std::string SetJobs(Options& o, const std::string& value) {
  // 0 is taken and stored as it is. "256" passes, while "257", "-1" and an empty value give no
  // number and so the message.
  const std::optional<unsigned> n = DecimalNumber<unsigned>(value, MaxJobs);
  if (!n) return "--jobs braucht eine Zahl von 0 bis " + std::to_string(MaxJobs) + ": " + value;
  o.jobs = *n;
  return {};
}

std::string SetFirstFileIndex(Options& o, const std::string& value) {
  // The limit of eighteen nines lies well below the largest 64-bit number (about 1.8e19), which
  // leaves room to count upwards from the first index.
  const std::optional<std::uint64_t> n = DecimalNumber<std::uint64_t>(value, 999'999'999'999'999'999);
  if (!n) return "--file-index-start braucht eine Zahl ab 0: " + value;
  o.firstFileIndex = *n;
  return {};
}

// An option whose value is kept as given (checked later, where it is used).
template <std::optional<std::string> Options::*Field>
std::string Keep(Options& o, const std::string& value) {
  // An empty value still fills the optional: "--output=" leaves an empty name there, which differs
  // from the option not being given. When the option is repeated, the last value stands.
  o.*Field = value;
  return {};
}

// An option without a value that sets a field.
template <auto Field, bool Value>
std::string Set(Options& o, const std::string&) {
  // withFileName is itself an optional, so false from --no-filename stays distinct from "not
  // given". -H and --no-filename write the same field, and the later one wins.
  o.*Field = Value;
  return {};
}

// Rows may share a long name, as the format rows do, to show one help entry per value; a lookup
// finds the first of them, so all must have the same take. The last row is there for the help
// alone: it has neither a short nor a long name to be found by, and Parser::Step handles "--"
// itself.
const Option Table[] = {
    {0, "format", "tsv", TVL_COLUMN_ACTION ", " TVL_COLUMN_DATA1 ", " TVL_COLUMN_DATA2 " durch Tabulatoren getrennt\n(Vorgabe)", SetFormat},
    {0, "format", "csv", "RFC 4180 mit einer Kopfzeile", SetFormat},
    {0, "format", "json", "eine JSON-Zeile je Eintrag, mit den Feldern des Eintrags", SetFormat},
    {0, "format", "excel",
     "für Excel per Doppelklick: UTF-8 mit BOM, \";\" zwischen\nden Zellen, CRLF; ' vor = + - @ am Zellanfang",
     SetFormat},
    {0, "code-page", "N",
     "Codepage der Texte im Protokoll: 874, 1250 bis 1258, 932,\n"
     "936, 949, 950 oder 65001 (UTF-8) (Vorgabe: die\n"
     "ANSI-Codepage von Windows; unter Linux die, die Windows\n"
     "für das Gebiet aus LC_ALL, LC_CTYPE oder LANG hat, etwa\n"
     "1250 für pl_PL, 932 für ja_JP; sonst 1252). Skripte,\n"
     "die auf vielen Rechnern umwandeln, nennen sie.",
     SetCodePage},
    {0, "time-separator", "C",
     "Zeichen zwischen Stunden und Minuten, ein Byte in der\n"
     "Codepage (Vorgabe: aus den Regionaleinstellungen, sonst\n"
     "\":\")",
     Keep<&Options::timeSeparator>},
    {'H', "with-filename", "", "jede Zeile beginnt mit dem Dateinamen (Vorgabe bei\nmehr als einer Datei)",
     Set<&Options::withFileName, true>},
    {0, "no-filename", "", "keine Spalte mit dem Dateinamen (TSV, CSV)",
     Set<&Options::withFileName, false>},
    {0, "files-from", "LISTE",
     "die Dateinamen aus LISTE, einer je Zeile (UTF-8; ein CR\n"
     "vor dem Zeilenende zählt nicht), nach den DATEIen;\n"
     "- liest sie von der Standardeingabe. Gelesen wird,\n"
     "während umgewandelt wird; jede Zeile nennt ihre Datei",
     Keep<&Options::filesFrom>},
    {0, "null", "", "Namen in LISTE enden mit NUL statt Zeilenende\n(find -print0); nur mit --files-from",
     Set<&Options::nullSeparated, true>},
    {0, "jobs", "N",
     "N Dateien zugleich umwandeln (0: so viele wie Kerne;\nVorgabe 1); die Ausgabe bleibt Byte für Byte dieselbe",
     SetJobs},
    {0, "file-index-start", "N",
     "fileIndex der ersten Datei (Vorgabe 0), wo ein Aufruf\neinen Teil einer längeren Liste umwandelt",
     SetFirstFileIndex},
    {'o', "output", "DATEI",
     "die Zeilen in DATEI statt auf die Standardausgabe, Byte\nfür Byte (in der PowerShell statt > DATEI)",
     Keep<&Options::outputFile>},
    {0, "status", "DATEI",
     "je Datei eine JSON-Zeile nach DATEI: file, fileIndex,\n"
     "status (read, missing, unreadable, damaged,\n"
     "out-of-memory), code (etwa no-such-file,\n"
     "access-denied), entries (Zeilen), entriesRead (ganz\n"
     "gelesene Einträge), complete, reason",
     Keep<&Options::statusFile>},
    {'h', "help", "", "diese Hilfe", nullptr, Call::Action::ShowHelp},
    {0, "version", "", "die Version", nullptr, Call::Action::ShowVersion},
    {0, "", "", "alles danach ist DATEI, auch was mit - beginnt", nullptr},
};

// Whether an option of this row takes a value: a name for any value, or one of a set.
bool TakesValue(const Option& option) { return !option.argument.empty(); }

// Names must match in full; abbreviations are not found. The test for an empty name matters for
// "--=x", whose name part is empty: without it the "--" row would be returned instead of null.
const Option* LongOption(std::string_view name) {
  for (const Option& option : Table) {
    if (!option.longName.empty() && option.longName == name) return &option;
  }
  return nullptr;
}

// Case counts: -H and -h are different rows. Rows without a short name hold 0 and are passed over.
const Option* ShortOption(char name) {
  for (const Option& option : Table) {
    if (option.shortName != 0 && option.shortName == name) return &option;
  }
  return nullptr;
}

// "-" followed by letters only: a short option (-h, -H, -o).
bool IsShortOption(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  for (std::size_t i = 1; i < arg.size(); ++i) {
    const char c = arg[i];
    // One character that is no ASCII letter makes the whole argument a file name, as with "-1.log"
    // or "-o=x". "-ab" passes here, but Step then rejects it as unknown, since short options
    // cannot be joined.
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// A file argument: on Windows, where the program and not the shell expands wildcards, a pattern
// stands for the names it matches; one that matches nothing stays, to be reported missing.
void AddFiles(const ProgramArgument& arg, std::vector<std::string>& files) {
  if (arg.pattern) {
    std::vector<std::string> names = FilesMatching(arg.text);
    if (!names.empty()) {
      files.insert(files.end(), names.begin(), names.end());
      return;
    }
  }
  files.push_back(arg.text);
}

// Reads the arguments one after the other; each step takes one option (with its value) or a file.
class Parser {
 public:
  explicit Parser(const std::vector<ProgramArgument>& argv) : argv_(argv) {}

  Call Run() {
    // i_ is a member and not a local variable because Use moves it on when it takes the next
    // argument as a value. The first argument to change the action decides: "--help --nonsense"
    // shows the help, "--nonsense --help" is a wrong call.
    for (i_ = 1; i_ < argv_.size() && call_.action == Call::Action::Convert; ++i_) Step(argv_[i_]);
    if (call_.action != Call::Action::Convert) return call_;
    const Options& o = call_.options;
    // Checked only after the whole walk, because --null may stand before --files-from. Help and
    // version have already returned, so they need no DATEI.
    if (o.nullSeparated && !o.filesFrom) {
      Wrong("--null gilt nur mit --files-from");
    } else if (o.files.empty() && !o.filesFrom) {
      Wrong("keine DATEI angegeben");
    }
    return call_;
  }

 private:
  void Step(const ProgramArgument& arg) {
    const std::string& text = arg.text;
#ifdef _WIN32
    if (!optionsEnd_ && text == "/?") {  // as Windows programs take it
      call_.action = Call::Action::ShowHelp;
      return;
    }
#endif
    // The size is tested before text[1] is read. An empty argument and a single "-" therefore
    // count as files, as does everything after "--", a second "--" included.
    if (optionsEnd_ || text.size() < 2 || text[0] != '-' || (text[1] != '-' && !IsShortOption(text))) {
      AddFiles(arg, call_.options.files);
    } else if (text == "--") {
      optionsEnd_ = true;
    } else {
      // "-x", or "--name" with its value after "=".
      const std::size_t eq = text[1] == '-' ? text.find('=') : std::string::npos;
      // The first "=" divides: "--format=json" has it at position 8, giving the name "--format"
      // and the value "json", and "--output=a=b" gives "a=b". Without "=", eq is npos and substr
      // returns the whole text.
      const std::string name = text.substr(0, eq);
      const Option* option = text[1] != '-'   ? (text.size() == 2 ? ShortOption(text[1]) : nullptr)
                             : LongOption(std::string_view(name).substr(2));
      if (option == nullptr) return Wrong("unbekannte Option " + text);
      // "--output=" passes on a value that is present but empty, so Use does not reach for the
      // next argument.
      Use(*option, name, eq == std::string::npos ? std::nullopt : std::optional(text.substr(eq + 1)));
    }
  }

  // Takes an option named name, with the value written beside it, or else the next argument.
  void Use(const Option& option, const std::string& name, std::optional<std::string> value) {
    // Comes before the answer is set, so that "--help=x" is a wrong call and does not show the
    // help.
    if (value && (option.take == nullptr || !TakesValue(option))) return Wrong(name + " nimmt keinen Wert");
    if (option.take == nullptr) {
      call_.action = option.answer;
      return;
    }
    if (!TakesValue(option)) {
      (void)option.take(call_.options, {});
      return;
    }
    if (!value) {
      if (i_ + 1 >= argv_.size()) return Wrong(name + " braucht einen Wert");
      // The next argument is taken whatever it looks like: "--files-from -" yields "-", and "-o
      // --jobs" names a file "--jobs". Advancing i_ keeps Run from reading it again as an option
      // or file. Only its text is used, so a pattern is not expanded here.
      value = argv_[++i_].text;
    }
    if (std::string problem = option.take(call_.options, *value); !problem.empty()) Wrong(std::move(problem));
  }

  // Changing the action is what stops the loop in Run. Options stored before the problem remain in
  // the Call, so a caller must look at action first.
  void Wrong(std::string problem) {
    call_.action = Call::Action::WrongCall;
    call_.problem = std::move(problem);
  }

  // Held by reference: the vector must outlive the Parser, which ParseArguments ensures by using
  // it within one expression.
  const std::vector<ProgramArgument>& argv_;
  std::size_t i_ = 1;
  bool optionsEnd_ = false;
  Call call_;
};

// The column where the help of an option begins.
constexpr std::size_t HelpColumn = 23;

}  // namespace

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be visible in this file only. HelpText adds its own call line directly
// below, indented to match.
const std::string_view Usage =
    "Aufruf: tvldump [--format=tsv|csv|json|excel] [OPTION]... DATEI...\n"
    "        tvldump [--format=tsv|csv|json|excel] [OPTION]... --files-from=LISTE\n";

Call ParseArguments(const std::vector<ProgramArgument>& argv) { return Parser(argv).Run(); }

template <typename T>
std::optional<T> DecimalNumber(std::string_view text, T max) {
  // Needed although from_chars follows: that would accept a minus sign for int and stop quietly at
  // the first character that is no digit.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  T n{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Two limits apply: from_chars reports a number too large for T, and n > max catches one that
  // fits T, such as 300 with a max of 256. Leading zeros are allowed, so "007" gives 7.
  if (error != std::errc() || end != text.data() + text.size() || n > max) return std::nullopt;
  return n;
}

// The template's body is in this source file, so other files can link only against the types
// instantiated here; a further type needs its own line.
template std::optional<int> DecimalNumber(std::string_view, int);
template std::optional<unsigned> DecimalNumber(std::string_view, unsigned);
template std::optional<std::uint64_t> DecimalNumber(std::string_view, std::uint64_t);

std::string HelpText() {
  std::string text(Usage);
  text +=
      "        tvldump -h | --help | --version\n"
      "\n"
      "Gibt für jede DATEI die Zeilen aus, die der " TVL_TITLE "\n"
      "zeigt, in UTF-8, in der Reihenfolge der Dateien.\n"
      "\n";
  for (const Option& option : Table) {
    std::string names = "  ";
    if (option.shortName != 0) {
      names += '-';
      names += option.shortName;
      names += ", ";
    }
    names += "--";
    names += option.longName;
    if (TakesValue(option)) {
      names += '=';
      names += option.argument;
    }
    // Pads to column 23 but keeps at least one space: "  --file-index-start=N" has 22 characters
    // and just fits. A longer name would push its first help line to the right. With 57 columns of
    // help, a line comes to 80.
    names.resize(std::max(names.size() + 1, HelpColumn), ' ');
    text += names;
    for (std::size_t at = 0;;) {
      const std::size_t end = option.help.find('\n', at);
      // On the last line end is npos; end - at is then a huge count, which substr cuts to what is
      // left. The break below comes before the indent, so no stray spaces follow the last line.
      text += option.help.substr(at, end - at);
      text += '\n';
      if (end == std::string_view::npos) break;
      text.append(HelpColumn, ' ');
      at = end + 1;
    }
  }
  // Written by hand and not drawn from Table: a change to the JSON fields or the escapes in
  // RowWriter.cpp has to be carried over here.
  text +=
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
  return text;
}

}  // namespace tvl::dump
