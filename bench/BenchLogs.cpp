/*
 * Builds synthetic logs whose entries depend only on their index, so equal sizes give equal
 * content on every run. RealisticContent assembles the entries in memory; LogFile wraps that
 * content and writes it to a temporary directory, keeping one path per size in a static map so
 * later calls reuse the file.
 */
#include "BenchLogs.h"

#include <map>
#include <memory>

namespace tvl::bench {

testing::Bytes RealisticContent(int n) {
  using namespace testing;
  std::vector<TLogEntry> entries;
  // \xFC is the single Windows-1252 byte for ü; the escape ends at the "l", which is no hex digit.
  const std::string base = "C:\\Programme\\M\xFCller Software\\Lagerverwaltung";
  for (int i = 0; i < n; ++i) {
    const std::string num = std::to_string(i);
    // Eight kinds in rotation: 4096 entries hold 512 of each, while n = 1 yields just a directory
    // entry.
    switch (i % 8) {
      case 0: entries.push_back(MakeEntry(lkDirCreated, base + "\\Modul" + num)); break;
      case 1:
        entries.push_back(MakeEntry(lkFileCreated, base + "\\Modul" + num + "\\Bibliothek" + num + ".dll"));
        break;
      case 2:
        entries.push_back(MakeEntry(lkRegKeyCreated,
                                    "HKEY_LOCAL_MACHINE\\SOFTWARE\\M\xFCller Software\\Schl\xFCssel" + num));
        break;
      case 3:
        entries.push_back(MakeEntry(lkRegValueSet, "HKEY_LOCAL_MACHINE\\SOFTWARE\\M\xFCller\\Wert" + num, 0,
                                    base + "\\Daten" + num));
        break;
      case 4:
        entries.push_back(
            MakeEntry(lkVariableValue, "VARIABLE_" + num, static_cast<std::uint32_t>(i) * 7919u));
        break;
      case 5:
        // The first of these, i = 5, gets 45368.45 and 100085.
        entries.push_back(MakeFileBackup("C:\\Windows\\System32\\datei" + num + ".ocx", 45366.6 + i * 0.37,
                                         100000 + i * 17));
        break;
      case 6:
        entries.push_back(MakeRegBackup("HKEY_CURRENT_USER\\Software\\M\xFCller\\Eintrag" + num, 1, i,
                                        "Zeichenkette " + num));
        break;
      default:
        entries.push_back(MakeEntry(lkOcxRegistered, "C:\\Windows\\System32\\Steuerelement" + num + ".ocx"));
        break;
    }
  }
  return BuildContent(entries);
}

namespace {

struct Files {
  testing::TempDir dir;
  std::map<int, std::string> paths;
};

}  // namespace

// The returned reference survives later calls, since std::map insertions don't move existing
// elements.
const std::string& LogFile(int n) {
  static Files files;
  auto it = files.paths.find(n);
  if (it == files.paths.end()) {
    testing::Envelope env;  // level-6 deflate
    it = files.paths
             .emplace(n, files.dir.Write("log" + std::to_string(n) + ".TVL",
                                         testing::Wrap(RealisticContent(n), env)))
             .first;
  }
  return it->second;
}

}  // namespace tvl::bench
