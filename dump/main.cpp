// tvldump: prints the rows that the viewer shows for install log files, as TSV, CSV or JSON Lines.
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "RowWriter.h"
#include "TimeSeparator.h"
#include "tvl/Cp1252.h"
#include "tvl/Data.h"
#include "tvl/EntryPresentation.h"
#include "tvl/LogReader.h"

namespace {

constexpr const char* Usage = "Aufruf: tvldump [--format=tsv|csv|json] [--time-separator=C] DATEI...\n";

constexpr const char* Help =
    "Aufruf: tvldump [--format=tsv|csv|json] [--time-separator=C] DATEI...\n"
    "\n"
    "Gibt die Zeilen aus, die der Tarvok Install Protokollbetrachter für jede DATEI zeigt.\n"
    "\n"
    "  --format=tsv           Aktion, Daten (1), Daten (2) durch Tabulatoren getrennt (Vorgabe);\n"
    "                         \\\\, \\t, \\n, \\r und \\0 stehen für die Zeichen im Text\n"
    "  --format=csv           RFC 4180 mit Kopfzeile\n"
    "  --format=json          eine JSON-Zeile je Eintrag\n"
    "  --time-separator=C     Zeichen zwischen Stunden und Minuten (Vorgabe: aus den\n"
    "                         Regionaleinstellungen)\n"
    "  --help                 diese Hilfe\n"
    "  --version              Version\n"
    "\n"
    "Bei mehreren Dateien beginnt jede Zeile mit dem Dateinamen.\n"
    "Exit-Status: 0 alles gelesen, 1 eine Datei war fehlerhaft, 2 Aufruf falsch.\n";

struct Options {
  tvl::DumpFormat format = tvl::DumpFormat::Tsv;
  std::optional<char> timeSeparator;
  std::vector<std::string> files;
};

[[noreturn]] void UsageError(const std::string& problem) {
  std::cerr << "tvldump: " << problem << '\n' << Usage << "'tvldump --help' zeigt mehr.\n";
  std::exit(2);
}

// A single character that Windows-1252 can hold, given in UTF-8.
std::optional<char> SeparatorOf(const std::string& arg) {
  const QString s = QString::fromUtf8(arg.data(), static_cast<qsizetype>(arg.size()));
  if (s.size() != 1 || s.toUtf8() != QByteArray(arg.data(), static_cast<qsizetype>(arg.size()))) {
    return std::nullopt;
  }
  return tvl::UnicodeToCp1252(s[0].unicode());
}

Options ParseArguments(int argc, char** argv) {
  Options o;
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsEnd || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      o.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    if (arg == "--help") {
      std::cout << Help;
      std::exit(0);
    }
    if (arg == "--version") {
      std::cout << "tvldump 1.0.0.4\n";
      std::exit(0);
    }
    std::string name = arg;
    std::optional<std::string> value;
    if (const auto eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (name != "--format" && name != "--time-separator") UsageError("unbekannte Option " + arg);
    if (!value) {
      if (i + 1 >= argc) UsageError(name + " braucht einen Wert");
      value = argv[++i];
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
    } else {
      o.timeSeparator = SeparatorOf(*value);
      if (!o.timeSeparator) UsageError("Zeittrenner muss ein Zeichen aus Windows-1252 sein: " + *value);
    }
  }
  if (o.files.empty()) UsageError("keine DATEI angegeben");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe shows up as EPIPE from write
  const Options options = ParseArguments(argc, argv);
  const char separator = options.timeSeparator.value_or(tvl::RegionalTimeSeparator());

  tvl::RowWriter out(STDOUT_FILENO, options.format, options.files.size() > 1);
  out.Header();
  int status = 0;
  // Rows written so far go out first, so that a terminal shows the line after the file's rows.
  const auto report = [&out, &status](const std::string& file, const std::string& reason) {
    out.Flush();
    std::cerr << "tvldump: " << file << ": " << reason << '\n';
    status = 1;
  };
  for (const std::string& file : options.files) {
    tvl::InitLogStore();  // a fresh, zeroed store, as in a freshly started viewer
    const tvl::LoadOutcome outcome = tvl::LoadLogIntoStore(file);
    if (!outcome.ok()) {
      report(file, outcome.reason);
    }
    const int count = tvl::ShownEntryCount();
    tvl::EntryTexts texts;
    for (int i = 0; i < count; ++i) {
      const tvl::TLogEntry& entry = tvl::LogEntries[static_cast<std::size_t>(i)];
      try {
        tvl::DescribeEntry(entry, separator, texts);
        out.Row(file, i, entry.Kind, texts);
      } catch (const tvl::EFileDateError& e) {
        report(file, "Eintrag " + std::to_string(i) + ": " + e.what());
        break;
      }
    }
    if (out.Failed()) break;
  }
  tvl::DoneLogStore();
  if (!out.Flush()) {
    if (out.Error() != EPIPE) std::cerr << "tvldump: Ausgabe: " << std::strerror(out.Error()) << '\n';
    return 1;
  }
  return status;
}
