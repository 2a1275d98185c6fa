// Writes the seed corpora of the fuzz targets: make_seeds LOAD_DIR ENTRY_DIR
// One load seed per envelope and count case, one entry seed per kind family.
#include <cstring>
#include <iostream>
#include <limits>

#include "LogWriter.h"

using namespace tvl;
using namespace tvl::testing;

namespace {

std::vector<TLogEntry> EveryKind() {
  return {
      MakeEntry(lkInstallBegin, "1.0.0.4", 0, "Produkt"),
      MakeEntry(lkDirCreated, "C:\\Programme\\Firma"),
      MakeEntry(lkFileCreated, "C:\\Programme\\Firma\\a.exe"),
      MakeEntry(lkRegKeyCreated, "HKLM\\Software\\Firma"),
      MakeEntry(lkRegValueSet, "HKLM\\Software\\Firma\\Pfad", 0, "C:\\Programme\\Firma"),
      MakeEntry(lkVariableValue, "ZIEL", 0, "C:\\Ziel"),
      MakeEntry(lkVariableValue, "ZAHL", 4294967295u),
      MakeFileBackup("C:\\Windows\\b.dll", 45366.60555555556, 1386496),
      MakeEntry(lkOcxRegistered, "C:\\Windows\\c.ocx"),
      MakeRegBackup("HKCU\\Software\\Firma\\Wert", -1, -5, "Text"),
      MakeEntry(99, "unbekannt", 7),
      MakeEntry(lkInstallEnd, "1.0.0.4", 0, "fertig"),
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_seeds LOAD_DIR ENTRY_DIR\n";
    return 2;
  }
  const std::string load = argv[1], entry = argv[2];
  const Bytes every = BuildContent(EveryKind());
  auto env = [](auto change) {
    Envelope e;
    change(e);
    return e;
  };
  const std::pair<const char*, Bytes> loads[] = {
      {"level6", Wrap(every)},
      {"stored", Wrap(every, env([](Envelope& e) { e.blocks = Blocks::Stored; }))},
      {"fixed", Wrap(every, env([](Envelope& e) { e.blocks = Blocks::Fixed; }))},
      {"dynamic", Wrap(every, env([](Envelope& e) { e.blocks = Blocks::Dynamic; }))},
      {"dictionary", Wrap(every, env([](Envelope& e) { e.presetDictionary = true; }))},
      {"wrong-trailer", Wrap(every, env([](Envelope& e) { e.trailer = Trailer::Wrong; }))},
      {"no-trailer-and-garbage", Wrap(every, env([](Envelope& e) {
                                        e.trailer = Trailer::Missing;
                                        e.after = {1, 2, 3};
                                      }))},
      {"window-8", Wrap(every, env([](Envelope& e) { e.cmf = 0x88; }))},
      {"count-0", Wrap(BuildContent({}))},
      {"count-4097", Wrap(BuildContent(std::vector<TLogEntry>(4097, MakeEntry(lkDirCreated, "C:\\x"))))},
      {"count-negative", Wrap(BuildContent(EveryKind(), -1))},
      {"content-short", Wrap(BuildContent(EveryKind(), 20))},
      {"text", Bytes{'k', 'e', 'i', 'n', ' ', 'L', 'o', 'g'}},
  };
  for (const auto& [name, bytes] : loads) WriteFile(load + "/" + name, bytes);

  for (const TLogEntry& e : EveryKind()) {
    Bytes b(sizeof e + 1);
    std::memcpy(b.data(), &e, sizeof e);
    b[sizeof e] = ':';
    WriteFile(entry + "/kind-" + std::to_string(e.Kind) + "-" + std::to_string(e.Number), b);
  }
  TLogEntry nanDate = MakeFileBackup("C:\\x", std::numeric_limits<double>::quiet_NaN(), 0);
  Bytes b(sizeof nanDate + 1);
  std::memcpy(b.data(), &nanDate, sizeof nanDate);
  b[sizeof nanDate] = '.';
  WriteFile(entry + "/kind-12-nan", b);
  return 0;
}
