// Loading on POSIX systems: names that are no regular file, symlink loops, locks and descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "LoaderFixture.h"

namespace tvl {
namespace {

using testing::Envelope;

// Probes for a leftover lock by opening the file anew. A flock belongs to the open file
// description, so even a lock held elsewhere in this same process makes the probe fail, and
// LOCK_NB turns waiting into a false result. A file that cannot be opened also gives false, so
// call it only for files that exist. Closing the descriptor gives the probe's own lock back.
bool CanLockExclusively(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return ok;
}

// Each name must be turned away before the loader writes to the store, so the patterns that SetUp
// put into the header and table have to survive every load in the loop.
TEST_F(LoaderTest, NamesThatAreNoRegularFileLeaveTheStoreUnchanged) {
  const TLogHeader before = header;
  const std::string fifo = dir.File("pipe.TVL");
  // Opening a pipe without a writer for plain reading would wait forever, so a loader that opened
  // first and asked for the file kind later would hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir.File("ordner.TVL").c_str(), 0700), 0);
  // The targets are relative to the links' own folder, so the two links point at each other and
  // never reach a file.
  ASSERT_EQ(::symlink("schleife-b.TVL", dir.File("schleife-a.TVL").c_str()), 0);
  ASSERT_EQ(::symlink("schleife-a.TVL", dir.File("schleife-b.TVL").c_str()), 0);
  struct Case {
    std::string name;
    LoadStatus status;
  };
  // The last name is built with an explicit length of 9 (7 characters, the NUL, then x), which
  // keeps the NUL and what follows it. Taken as a C string it would end after log.TVL.
  std::vector<Case> cases = {
      {"", LoadStatus::EmptyName},
      {dir.File("fehlt.TVL"), LoadStatus::NoSuchFile},
      {dir.File("fehlt/unter.TVL"), LoadStatus::NoSuchFile},
      {dir.File("log.TVL/unter.TVL"), LoadStatus::NoSuchFile},
      {dir.File("schleife-a.TVL"), LoadStatus::NoSuchFile},                         // ELOOP
      {dir.File(std::string(NAME_MAX + 1, 'n') + ".TVL"), LoadStatus::NoSuchFile},  // ENAMETOOLONG
      {std::string(PATH_MAX + 1, '/') + "x", LoadStatus::NoSuchFile},               // ENAMETOOLONG
      {dir.File("ordner.TVL"), LoadStatus::NotRegularFile},
      {fifo, LoadStatus::NotRegularFile},  // must return at once, never block on the open
      {"/dev/null", LoadStatus::NotRegularFile},
      {std::string("log.TVL\0x", 9), LoadStatus::NoSuchFile},
  };
  // A folder the user may not search (root may search every folder, so only as another user).
  ASSERT_EQ(::mkdir(dir.File("gesperrt").c_str(), 0700), 0);
  // The file has to be written before the next step takes the search permission away, since
  // afterwards an ordinary user could not create it.
  dir.Write("gesperrt/log.TVL", Wrap(BuildContent(SomeEntries(1))));
  // Mode 0600 leaves the folder readable but not searchable, so names inside it can no longer be
  // resolved.
  ASSERT_EQ(::chmod(dir.File("gesperrt").c_str(), 0600), 0);
  if (::geteuid() != 0) cases.push_back({dir.File("gesperrt/log.TVL"), LoadStatus::NoSuchFile});  // EACCES
  // This regular file makes the name log.TVL/unter.TVL above run through something that is no
  // folder, so it must exist before the loop starts.
  dir.Write("log.TVL", Wrap(BuildContent(SomeEntries(1))));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadOutcome out = Load(c.name);
    EXPECT_EQ(out.status, c.status) << out.reason;
    EXPECT_FALSE(out.storeChanged);
    EXPECT_EQ(std::memcmp(&header, &before, sizeof header), 0);
    // All four bytes of Kind still hold SetUp's 0xA5 fill, so not even the first slot was cleared.
    EXPECT_EQ(table[0].Kind, static_cast<std::int32_t>(0xA5A5A5A5));
  }
  ASSERT_EQ(::chmod(dir.File("gesperrt").c_str(), 0700), 0);  // so that the folder can be removed
}

// The holder is a second open of the same file within this process, which is enough for a
// conflict. Unlike a name that is no regular file, a file in use is noticed only after the store
// has been changed.
TEST_F(LoaderTest, FileHeldByAnotherOpenerIsRefused) {
  const std::string path = dir.Write("log.TVL", Wrap(BuildContent(SomeEntries(2))));
  const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const LoadOutcome out = Load(path);
  EXPECT_EQ(out.status, LoadStatus::InUse);
  EXPECT_EQ(header.EntryCount, 0);  // the header is cleared before the open
  ::close(holder);
  // With the holder closed the same path loads, which shows that the lock alone caused the
  // refusal.
  EXPECT_TRUE(Load(path).ok());
}

// A viewer's load and a shared reader refuse each other both ways; shared readers never do.
TEST_F(LoaderTest, SharedReadersOnlyRefuseAnExclusiveOpener) {
  const std::string path = dir.Write("log.TVL", Wrap(BuildContent(SomeEntries(2))));
  const struct {
    const char* name;
    int held;  // flock held by another opener during the load
    FileSharing sharing;
    LoadStatus status;
  } cases[] = {
      {"shared reader beside a shared reader", LOCK_SH, FileSharing::ReadShared, LoadStatus::Loaded},
      {"shared reader while the viewer reads", LOCK_EX, FileSharing::ReadShared, LoadStatus::InUse},
      {"viewer while a shared reader reads", LOCK_SH, FileSharing::None, LoadStatus::InUse},
      {"viewer while the viewer reads", LOCK_EX, FileSharing::None, LoadStatus::InUse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, c.held | LOCK_NB), 0);
    // Calls ReadLogFile directly because the fixture's Load passes no sharing mode.
    const LoadOutcome out = ReadLogFile(path, header, table.data(), c.sharing);
    EXPECT_EQ(out.status, c.status) << out.reason;
    // The first case leaves a count of 2 in the header, so the 0 expected in the second shows that
    // this refused load cleared it anew.
    EXPECT_EQ(header.EntryCount, c.status == LoadStatus::Loaded ? 2 : 0);
    ::close(holder);
  }
  // A shared load holds its lock only while it reads.
  EXPECT_TRUE(ReadLogFile(path, header, table.data(), FileSharing::ReadShared).ok());
  EXPECT_TRUE(CanLockExclusively(path));
}

// The five files make the load end at different points: success, input that runs out, a dictionary
// demand, no zlib header and no bytes at all. What each load returns is left to other tests; here
// only the cleanup counts.
TEST_F(LoaderTest, DescriptorClosedAndLockReleasedOnEveryPath) {
  const Bytes content = BuildContent(SomeEntries(3));
  const Bytes good = Wrap(content);
  Envelope dict;
  dict.presetDictionary = true;
  const std::pair<const char*, Bytes> files[] = {
      {"good", good},
      {"cut", Bytes(good.begin(), good.begin() + 40)},
      {"dictionary", Wrap(content, dict)},
      {"text", Bytes(200, 'a')},
      {"empty", {}},
  };
  // The process has descriptors of its own, so the count is compared with this starting value and
  // not with zero.
  const int before = testing::OpenDescriptorCount();
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string path = dir.Write(std::string(name) + ".TVL", bytes);
    Load(path);
    EXPECT_EQ(testing::OpenDescriptorCount(), before);
    EXPECT_TRUE(CanLockExclusively(path));
  }
}

// Each of the four paths is loaded 2500 times, so even a leak on just one of them would add up to
// 2500 descriptors or hit the process limit.
TEST_F(LoaderTest, TenThousandLoadsLeaveNoDescriptorOrLockBehind) {
  const Bytes content = BuildContent(SomeEntries(3));
  const Bytes good = Wrap(content);
  const std::string paths[] = {
      dir.Write("good.TVL", good),
      dir.Write("cut.TVL", Bytes(good.begin(), good.begin() + 60)),
      dir.Write("text.TVL", Bytes(300, 'x')),
      dir.File("missing.TVL"),
  };
  const int before = testing::OpenDescriptorCount();
  for (int i = 0; i < 10000; ++i) Load(paths[i % 4]);
  EXPECT_EQ(testing::OpenDescriptorCount(), before);
  // Stops before the fourth path, because the missing file cannot be opened and the probe would
  // report false for it.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(CanLockExclusively(paths[i])) << paths[i];
}

}  // namespace
}  // namespace tvl
