/*
 * Builds log files in memory by varying one sound stream: its envelope, its entry count or its
 * entries. EveryKind supplies the common entries, BuildContent turns them into content and Wrap
 * compresses that; a few files bypass Wrap to be truncated, plain text or empty.
 */
#include "VariedLogs.h"

#include <limits>

namespace tvl::testing {

// The variable kind stands twice: with text in Data2, and with only a Number, at the unsigned
// 32-bit maximum.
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

// EveryKind has 12 entries, so a count of 20 promises 8 that the content lacks. The cmf 0x88 keeps
// method 8 but raises the window code to 8, one above that of 32 KiB.
std::vector<std::pair<std::string, Bytes>> VariedLogFiles() {
  const Bytes every = BuildContent(EveryKind());
  // Starts from the default envelope, so a case differs from level6 only in the fields it sets.
  auto env = [](auto change) {
    Envelope e;
    change(e);
    return e;
  };
  std::vector<TLogEntry> awkward;
  // Gives 37 bytes, 0 to 252, each placed beside a backslash, quote and comma in Data1 and at the
  // end of Data2.
  for (int b = 0; b < 256; b += 7) {
    const char c = static_cast<char>(b);
    awkward.push_back(MakeEntry(lkRegValueSet, std::string("a") + c + "\\\"," + c, 0, std::string("z") + c));
  }
  // The step of 7 misses these: five bytes that code page 1252 leaves undefined, then escape and
  // delete.
  for (const char c : {'\x81', '\x8D', '\x8F', '\x90', '\x9D', '\x1B', '\x7F'}) {
    awkward.push_back(MakeEntry(lkRegValueSet, std::string("a") + c, 0, std::string("z") + c));
  }
  std::vector<TLogEntry> dates = EveryKind();
  dates.push_back(MakeFileBackup("C:\\vor", -1.25, -1));
  dates.push_back(MakeFileBackup("C:\\fern", 2958465.0, 0));
  dates.push_back(MakeFileBackup("C:\\nan", std::numeric_limits<double>::quiet_NaN(), 0));
  // An ordinary entry follows the negative, far and NaN dates.
  dates.push_back(MakeEntry(lkDirCreated, "C:\\danach"));
  const Bytes good = Wrap(every);
  return {
      {"level6", good},
      {"stored", Wrap(every, env([](Envelope& e) { e.blocks = Blocks::Stored; }))},
      {"fixed", Wrap(every, env([](Envelope& e) { e.blocks = Blocks::Fixed; }))},
      {"dynamic", Wrap(every, env([](Envelope& e) { e.blocks = Blocks::Dynamic; }))},
      {"dictionary", Wrap(every, env([](Envelope& e) { e.presetDictionary = true; }))},
      {"wrong-trailer", Wrap(every, env([](Envelope& e) { e.trailer = Trailer::Wrong; }))},
      {"no-trailer-and-garbage", Wrap(every, env([](Envelope& e) {
                                        // The three bytes after the data are one fewer than a zlib
                                        // checksum takes.
                                        e.trailer = Trailer::Missing;
                                        e.after = {1, 2, 3};
                                      }))},
      {"window-8", Wrap(every, env([](Envelope& e) { e.cmf = 0x88; }))},
      {"count-0", Wrap(BuildContent({}))},
      {"count-4097", Wrap(BuildContent(std::vector<TLogEntry>(4097, MakeEntry(lkDirCreated, "C:\\x"))))},
      {"count-negative", Wrap(BuildContent(EveryKind(), -1))},
      {"content-short", Wrap(BuildContent(EveryKind(), 20))},
      {"content-short-wrong-trailer",
       Wrap(BuildContent(EveryKind(), 20), env([](Envelope& e) { e.trailer = Trailer::Wrong; }))},
      {"content-short-cut-trailer",
       Wrap(BuildContent(EveryKind(), 20), env([](Envelope& e) { e.trailer = Trailer::Cut2; }))},
      {"cut", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
      {"text", Bytes{'k', 'e', 'i', 'n', ' ', 'L', 'o', 'g'}},
      {"empty", Bytes{}},
      {"awkward", Wrap(BuildContent(awkward))},
      {"dates", Wrap(BuildContent(dates))},
  };
}

}  // namespace tvl::testing
