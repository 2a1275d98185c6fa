// Fuzz target: arbitrary bytes as an install log file, loaded into a store and described.
// Properties (checked in every build type): the shown count stays within the table, nothing next
// to the header and table is written, every descriptor is closed and the lock released afterwards.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "LogWriter.h"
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
std::string path;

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
  path = "/tmp/tvl_load_fuzz_" + std::to_string(::getpid()) + ".TVL";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, data, size) == static_cast<ssize_t>(size));
  ::close(fd);

  const int before = tvl::testing::OpenDescriptorCount();
  const tvl::LoadOutcome out = tvl::ReadLogFile(path, store->header, store->table);
  FUZZ_CHECK(tvl::testing::OpenDescriptorCount() == before);
  FUZZ_CHECK(GuardIntact(store->before) && GuardIntact(store->between) && GuardIntact(store->after));
  FUZZ_CHECK(out.contentBytes <= out.contentWanted);
  FUZZ_CHECK(out.contentWanted <= sizeof(tvl::TLogHeader) + sizeof store->table);

  const int shown = tvl::ClampEntryCount(store->header.EntryCount);
  FUZZ_CHECK(shown >= 0 && shown <= tvl::MaxLogEntries);
  for (int i = 0; i < shown; ++i) {
    try {
      const tvl::EntryTexts t = tvl::DescribeEntry(store->table[i], ':');
      FUZZ_CHECK(!t.ActionText.empty());
    } catch (const tvl::EFileDateError&) {
      FUZZ_CHECK(store->table[i].Kind == tvl::lkFileBackup);
    }
  }

  const int lockFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  FUZZ_CHECK(lockFd >= 0);
  FUZZ_CHECK(::flock(lockFd, LOCK_EX | LOCK_NB) == 0);
  ::close(lockFd);
  return 0;
}
