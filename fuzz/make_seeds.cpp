// Writes the seed corpora of the fuzz targets: make_seeds CORPUS (the folders load, entry, escape
// and codepage below it must exist). One load seed per envelope and count case, one entry seed per
// kind family, escape and code page seeds for every code page with the bytes that matter there.
#include <cstring>
#include <iostream>
#include <limits>
#include <string>

#include "LogWriter.h"
#include "VariedLogs.h"

using namespace tvl;
using namespace tvl::testing;

namespace {

// The first byte picks the page in the order of the targets' tables (14 and 15 pages).
void WritePageSeed(const std::string& path, int pageIndex, const std::string& text) {
  Bytes b;
  b.push_back(static_cast<std::uint8_t>(pageIndex));
  b.insert(b.end(), text.begin(), text.end());
  WriteFile(path, b);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seeds CORPUS\n";
    return 2;
  }
  const std::string corpus = argv[1];
  const std::string load = corpus + "/load", entry = corpus + "/entry";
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

  // Texts with every escape: controls, quotes, backslashes, separators, bytes from 0x80 up, a lead
  // byte at the end and before NUL.
  std::string awkward = std::string("C:\\a\tb\nc\rd\"e,f;g", 17) + std::string(1, '\0') + "\x01\x1b\x7f";
  for (int c = 0x80; c < 0x100; c += 3) awkward += static_cast<char>(c);
  awkward += "\x81\x40\x82";
  for (int page = 0; page < 15; ++page) {
    WritePageSeed(corpus + "/escape/page-" + std::to_string(page), page, awkward);
    std::string pairs;
    for (int lead = 0x81; lead < 0x100; lead += 5) {
      pairs += static_cast<char>(lead);
      pairs += static_cast<char>(0x40 + lead % 0xBF);
    }
    pairs += std::string("\x81\0\x81", 3);
    WritePageSeed(corpus + "/codepage/page-" + std::to_string(page), page, pairs);
  }
  return 0;
}
