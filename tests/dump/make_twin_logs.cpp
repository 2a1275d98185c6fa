// Writes the logs on which the Linux and the Windows tvldump must agree: make_twin_logs DIR
// Every envelope, count and damage case, texts with every byte, dates, the sample, a full table,
// and a name beyond ASCII.
#include <algorithm>
#include <iostream>
#include <string>

#include "LocaleTexts.h"
#include "LogWriter.h"
#include "SampleLog.h"
#include "VariedLogs.h"

int main(int argc, char** argv) {
  using namespace tvl;
  using namespace tvl::testing;
  if (argc != 2) {
    std::cerr << "usage: make_twin_logs DIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  for (const auto& [name, bytes] : VariedLogFiles()) WriteFile(dir + "/" + name + ".TVL", bytes);
  WriteFile(dir + "/sample.TVL", SampleFile());
  std::vector<TLogEntry> full;
  for (int i = 0; i < MaxLogEntries; ++i) {
    full.push_back(MakeEntry(lkFileCreated, "C:\\Programme\\Firma\\Datei " + std::to_string(i) + ".dll"));
  }
  WriteFile(dir + "/full.TVL", Wrap(BuildContent(full)));
  WriteFile(dir + "/M\xC3\xBCller.TVL", Wrap(BuildContent(EveryKind())));
  // Every byte value in the texts of entries, for the code pages.
  std::string bytes, withNul(1, '\0');
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  withNul.append(bytes, 0, 254);
  WriteFile(dir + "/every-byte.TVL",
            Wrap(BuildContent({MakeEntry(lkRegValueSet, withNul, 0, bytes),
                               MakeEntry(lkInstallBegin, bytes.substr(127), 0, "\xB3\x9C\xE6"),
                               MakeRegBackup(bytes.substr(100, 50), 1, 2, bytes.substr(0, 247))})));
  // Texts of every code page, each beside a tab.
  std::vector<TLogEntry> texts;
  for (const LocaleText& text : LocaleTexts) {
    texts.push_back(
        MakeEntry(lkRegValueSet, text.bytes, 0, std::string(text.bytes) + "\t" + std::string(text.bytes)));
  }
  WriteFile(dir + "/locale-texts.TVL", Wrap(BuildContent(texts)));
  // Every pair of a byte from 0x80 up and any byte, for the double-byte code pages: in fields of
  // 254 bytes every pair is whole; in fields of 255 bytes pairs are cut at the end of a field (a
  // lone lead byte there) and taken one byte later.
  std::string pairs;
  for (int lead = 0x80; lead < 0x100; ++lead) {
    for (int trail = 0; trail < 0x100; ++trail) {
      pairs += static_cast<char>(lead);
      pairs += static_cast<char>(trail);
    }
  }
  for (const std::size_t field : {std::size_t{254}, std::size_t{255}}) {
    std::vector<TLogEntry> entries;
    for (std::size_t at = 0; at < pairs.size(); at += 2 * field) {
      entries.push_back(MakeEntry(lkRegValueSet, pairs.substr(at, field), 0,
                                  pairs.substr(std::min(at + field, pairs.size()), field)));
    }
    WriteFile(dir + "/every-pair-" + std::to_string(field) + ".TVL", Wrap(BuildContent(entries)));
  }
  return 0;
}
