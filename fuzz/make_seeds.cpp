// Writes the seed corpora of the fuzz targets: make_seeds LOAD_DIR ENTRY_DIR
// One load seed per envelope and count case, one entry seed per kind family.
#include <cstring>
#include <iostream>
#include <limits>

#include "LogWriter.h"
#include "VariedLogs.h"

using namespace tvl;
using namespace tvl::testing;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_seeds LOAD_DIR ENTRY_DIR\n";
    return 2;
  }
  const std::string load = argv[1], entry = argv[2];
  for (const auto& [name, bytes] : VariedLogFiles()) WriteFile(load + "/" + name, bytes);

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
