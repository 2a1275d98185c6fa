// Fuzz target: arbitrary bytes as an install log file, loaded into a store and described. The bytes
// are served from memory through the same file services a load uses (the file path has tests of
// its own), so an execution costs the inflate and the store, not a file.
// Properties (checked in every build type): the shown count stays within the table, nothing next
// to the header and table is written, and the file is released afterwards.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "LogWriter.h"
#include "MemoryFileSystem.h"
#include "tvl/EntryPresentation.h"
#include "tvl/LogReader.h"

namespace {

#define FUZZ_CHECK(cond)           \
  do {                             \
    if (!(cond)) __builtin_trap(); \
  } while (0)

constexpr std::size_t GuardSize = 256;
constexpr unsigned char GuardByte = 0xC7;

// Header and table with guard bytes on both sides of each.
struct GuardedStore {
  unsigned char before[GuardSize];
  tvl::TLogHeader header;
  unsigned char between[GuardSize];
  tvl::TLogEntry table[tvl::MaxLogEntries];
  unsigned char after[GuardSize];
};

GuardedStore* store = nullptr;
const std::string Name = "log.TVL";

bool GuardIntact(const unsigned char* g) {
  for (std::size_t i = 0; i < GuardSize; ++i) {
    if (g[i] != GuardByte) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  store = new GuardedStore;
  std::memset(store, GuardByte, sizeof *store);
  std::memset(&store->header, 0, sizeof store->header);
  std::memset(store->table, 0, sizeof store->table);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tvl::testing::MemoryFileSystem files;
  files.Add(Name, {data, size});
  const tvl::LoadOutcome out =
      tvl::ReadLogFile(Name, store->header, store->table, tvl::FileSharing::None, files);
  FUZZ_CHECK(GuardIntact(store->before) && GuardIntact(store->between) && GuardIntact(store->after));
  FUZZ_CHECK(out.contentBytes <= out.contentWanted);
  FUZZ_CHECK(out.contentWanted <= sizeof(tvl::TLogHeader) + sizeof store->table);

  const int shown = tvl::ClampEntryCount(store->header.EntryCount);
  FUZZ_CHECK(shown >= 0 && shown <= tvl::MaxLogEntries);
  tvl::EntryTexts texts;  // reused, as the callers do: an execution costs no allocation per entry
  for (int i = 0; i < shown; ++i) {
    try {
      tvl::DescribeEntry(store->table[i], ':', texts);
      FUZZ_CHECK(!texts.ActionText.empty());
    } catch (const tvl::EFileDateError&) {
      FUZZ_CHECK(store->table[i].Kind == tvl::lkFileBackup);
    }
  }

  tvl::FileError error;
  tvl::SystemCode code = 0;
  FUZZ_CHECK(files.Open(Name, tvl::FileSharing::None, error, code) != nullptr);  // released
  return 0;
}
