// Loading install log files: envelopes, counts, damage, file kinds, locking and what the store
// holds afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "LogWriter.h"
#include "SampleLog.h"
#include "tvl/LogReader.h"

namespace tvl {
namespace {

using testing::Blocks;
using testing::BuildContent;
using testing::Bytes;
using testing::Envelope;
using testing::MakeEntry;
using testing::TempDir;
using testing::Trailer;
using testing::Wrap;

std::vector<TLogEntry> SomeEntries(int n, int seed = 0) {
  std::vector<TLogEntry> v;
  for (int i = 0; i < n; ++i) {
    v.push_back(MakeEntry(lkFileCreated, "C:\\Programme\\Datei" + std::to_string(seed * 10000 + i) + ".dll",
                          static_cast<std::uint32_t>(i), "rest"));
  }
  return v;
}

bool CanLockExclusively(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return ok;
}

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&header, 0x5A, sizeof header);
    std::memset(table.data(), 0xA5, table.size() * sizeof(TLogEntry));  // an earlier log's bytes
  }

  LoadOutcome LoadBytes(const Bytes& file) { return Load(dir.Write("log.TVL", file)); }
  LoadOutcome Load(const std::string& path) { return ReadLogFile(path, header, table.data()); }

  // The first n content bytes arrived; the rest of the header and of the shown slots is zero.
  void ExpectDelivered(const Bytes& content, std::size_t n) {
    const auto* h = reinterpret_cast<const std::uint8_t*>(&header);
    const auto* t = reinterpret_cast<const std::uint8_t*>(table.data());
    const std::size_t shownEnd =
        sizeof header + static_cast<std::size_t>(ClampEntryCount(header.EntryCount)) * sizeof(TLogEntry);
    for (std::size_t i = 0; i < shownEnd; ++i) {
      const std::uint8_t got = i < sizeof header ? h[i] : t[i - sizeof header];
      const std::uint8_t want = i < n ? content.at(i) : 0;
      ASSERT_EQ(got, want) << "content byte " << i;
    }
  }

  TempDir dir;
  TLogHeader header{};
  std::vector<TLogEntry> table = std::vector<TLogEntry>(MaxLogEntries);
};

struct EnvelopeCase {
  const char* name;
  Envelope envelope;
  LoadStatus status;
  int blockType = -1;  // checked when not -1
};

Envelope With(auto change) {
  Envelope e;
  change(e);
  return e;
}

TEST_F(LoaderTest, EnvelopeDemandsDecideTheLoad) {
  const EnvelopeCase cases[] = {
      {"usual 0x78", {}, LoadStatus::Loaded},
      {"level bits 0", With([](Envelope& e) { e.level = 0; }), LoadStatus::Loaded},
      {"level bits 1", With([](Envelope& e) { e.level = 1; }), LoadStatus::Loaded},
      {"level bits 3", With([](Envelope& e) { e.level = 3; }), LoadStatus::Loaded},
      {"window field 0", With([](Envelope& e) { e.cmf = 0x08; }), LoadStatus::Loaded},
      {"window field 7", With([](Envelope& e) { e.cmf = 0x78; }), LoadStatus::Loaded},
      {"window field 8", With([](Envelope& e) { e.cmf = 0x88; }), LoadStatus::NotZlibStream},
      {"window field 15", With([](Envelope& e) { e.cmf = 0xF8; }), LoadStatus::NotZlibStream},
      {"method 7", With([](Envelope& e) { e.cmf = 0x77; }), LoadStatus::NotZlibStream},
      {"method 15", With([](Envelope& e) { e.cmf = 0x7F; }), LoadStatus::NotZlibStream},
      {"FCHECK wrong", With([](Envelope& e) { e.flg = 0x9D; }), LoadStatus::NotZlibStream},
      {"preset dictionary", With([](Envelope& e) { e.presetDictionary = true; }),
       LoadStatus::NeedsDictionary},
      {"stored blocks", With([](Envelope& e) { e.blocks = Blocks::Stored; }), LoadStatus::Loaded, 0},
      {"fixed blocks", With([](Envelope& e) { e.blocks = Blocks::Fixed; }), LoadStatus::Loaded, 1},
      {"dynamic blocks", With([](Envelope& e) { e.blocks = Blocks::Dynamic; }), LoadStatus::Loaded, 2},
      {"wrong trailer", With([](Envelope& e) { e.trailer = Trailer::Wrong; }), LoadStatus::Loaded},
      {"trailer cut to 1", With([](Envelope& e) { e.trailer = Trailer::Cut1; }), LoadStatus::Loaded},
      {"trailer cut to 3", With([](Envelope& e) { e.trailer = Trailer::Cut3; }), LoadStatus::Loaded},
      {"missing trailer", With([](Envelope& e) { e.trailer = Trailer::Missing; }), LoadStatus::Loaded},
      {"stored, wrong trailer", With([](Envelope& e) {
         e.blocks = Blocks::Stored;
         e.trailer = Trailer::Wrong;
       }),
       LoadStatus::Loaded},
      {"bytes after the stream", With([](Envelope& e) { e.after = Bytes(100, 0xEE); }), LoadStatus::Loaded},
      {"wrong trailer and bytes after", With([](Envelope& e) {
         e.trailer = Trailer::Wrong;
         e.after = {'x', 'y'};
       }),
       LoadStatus::Loaded},
  };
  for (const bool empty : {false, true}) {
    const Bytes content = BuildContent(SomeEntries(empty ? 0 : 3));
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (empty ? ", no entries" : ", 3 entries"));
      SetUp();
      const Bytes file = Wrap(content, c.envelope);
      if (c.blockType >= 0) {
        ASSERT_EQ(testing::FirstBlockType(file, c.envelope), c.blockType);
      }
      const LoadOutcome out = LoadBytes(file);
      EXPECT_EQ(out.status, c.status) << out.reason;
      if (c.status == LoadStatus::Loaded) {
        EXPECT_EQ(out.contentBytes, content.size());
        ExpectDelivered(content, content.size());
      } else {
        EXPECT_EQ(out.contentBytes, 0u);
        ExpectDelivered(content, 0);
        EXPECT_FALSE(out.reason.empty());
      }
    }
  }
}

TEST_F(LoaderTest, CountZeroAsksForNothingBehindTheHeader) {
  const Bytes content = BuildContent({});
  ASSERT_EQ(content.size(), 1560u);
  const LoadOutcome out = LoadBytes(Wrap(content));
  EXPECT_TRUE(out.ok()) << out.reason;
  EXPECT_EQ(out.contentWanted, 1560u);
  // No slot is shown, so none is touched: the earlier bytes stay where nobody reads them.
  EXPECT_EQ(table[0].Kind, static_cast<std::int32_t>(0xA5A5A5A5));
}

TEST_F(LoaderTest, FullTableOf4096Loads) {
  const Bytes content = BuildContent(SomeEntries(MaxLogEntries));
  const LoadOutcome out = LoadBytes(Wrap(content));
  EXPECT_TRUE(out.ok()) << out.reason;
  EXPECT_EQ(out.contentBytes, 1560u + 4096u * 520u);
  ExpectDelivered(content, content.size());
}

TEST_F(LoaderTest, OnlyTheAnnouncedEntriesAreLoaded) {
  const Bytes content = BuildContent(SomeEntries(5), 2);
  const LoadOutcome out = LoadBytes(Wrap(content));
  EXPECT_TRUE(out.ok()) << out.reason;
  EXPECT_EQ(out.contentBytes, 1560u + 2 * 520u);
  ExpectDelivered(content, 1560u + 2u * 520u);
}

TEST_F(LoaderTest, CountsOutOfRangeLoadTheInRangePartAndSaySo) {
  {
    SCOPED_TRACE("4097 entries");
    const Bytes content = BuildContent(SomeEntries(MaxLogEntries + 1));
    const LoadOutcome out = LoadBytes(Wrap(content));
    EXPECT_EQ(out.status, LoadStatus::CountOutOfRange);
    EXPECT_NE(out.reason.find("4097"), std::string::npos) << out.reason;
    EXPECT_EQ(header.EntryCount, 4097);
    EXPECT_EQ(ClampEntryCount(header.EntryCount), MaxLogEntries);
    ExpectDelivered(content, 1560u + 4096u * 520u);
  }
  for (const std::int32_t count : {-1, INT_MIN}) {
    SCOPED_TRACE(count);
    SetUp();
    const Bytes content = BuildContent(SomeEntries(2), count);
    const LoadOutcome out = LoadBytes(Wrap(content));
    EXPECT_EQ(out.status, LoadStatus::CountOutOfRange);
    EXPECT_EQ(out.contentBytes, 1560u);
    EXPECT_EQ(ClampEntryCount(header.EntryCount), 0);
  }
  {
    SCOPED_TRACE("INT_MAX announced, 2 present");
    SetUp();
    const Bytes content = BuildContent(SomeEntries(2), INT_MAX);
    const LoadOutcome out = LoadBytes(Wrap(content));
    EXPECT_EQ(out.status, LoadStatus::ContentEndsEarly);
    ExpectDelivered(content, content.size());  // slots 2 ... 4095 are zero, not the earlier log
  }
}

TEST_F(LoaderTest, TruncatedFilesKeepWhatArrivedAndZeroTheRest) {
  const Bytes content = BuildContent(SomeEntries(3));
  Envelope stored;
  stored.blocks = Blocks::Stored;
  const Bytes file = Wrap(content, stored);
  const std::size_t start = 2 + 5;  // zlib header, stored block header
  struct Cut {
    const char* name;
    std::size_t fileBytes;
    std::size_t delivered;
  } cuts[] = {
      {"empty file", 0, 0},
      {"one byte", 1, 0},
      {"inside the zlib header's block", 4, 0},
      {"before EntryCount", start + 500, 500},
      {"inside EntryCount", start + 534, 534},
      {"inside the header, after EntryCount", start + 1000, 1000},
      {"inside an entry", start + 1560 + 700, 1560 + 700},
      {"before the last entry byte", start + content.size() - 1, content.size() - 1},
  };
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.name);
    SetUp();
    const LoadOutcome out =
        LoadBytes(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.fileBytes)));
    EXPECT_EQ(out.status, LoadStatus::FileEndsEarly) << out.reason;
    EXPECT_EQ(out.contentBytes, c.delivered);
    ExpectDelivered(content, c.delivered);
  }
}

TEST_F(LoaderTest, DamageInCompressedDataFails) {
  const Bytes content = BuildContent(SomeEntries(40));
  Bytes file = Wrap(content);
  {
    SCOPED_TRACE("cut in the middle of the deflate data");
    const LoadOutcome out =
        LoadBytes(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2)));
    EXPECT_EQ(out.status, LoadStatus::FileEndsEarly) << out.reason;
    EXPECT_GT(out.contentBytes, 0u);
    ExpectDelivered(content, out.contentBytes);
  }
  {
    SCOPED_TRACE("reserved block type 3");
    SetUp();
    Bytes bad = file;
    bad[2] |= 0x06;
    const LoadOutcome out = LoadBytes(bad);
    EXPECT_EQ(out.status, LoadStatus::DamagedData);
    EXPECT_NE(out.reason.find("invalid block type"), std::string::npos) << out.reason;
    ExpectDelivered(content, 0);
  }
}

TEST_F(LoaderTest, StreamThatEndsBeforeTheAnnouncedEntriesFails) {
  const Bytes content = BuildContent(SomeEntries(3), 5);
  const LoadOutcome out = LoadBytes(Wrap(content));
  EXPECT_EQ(out.status, LoadStatus::ContentEndsEarly);
  EXPECT_NE(out.reason.find("3120 von 4160 Bytes"), std::string::npos) << out.reason;
  ExpectDelivered(content, content.size());  // slots 3 and 4 are zero
  {
    SCOPED_TRACE("content shorter than the header");
    SetUp();
    const Bytes shortContent(1000, 1);
    EXPECT_EQ(LoadBytes(Wrap(shortContent)).status, LoadStatus::ContentEndsEarly);
    ExpectDelivered(shortContent, 1000);
  }
}

TEST_F(LoaderTest, DamageRightBehindCompleteContentDoesNotFailIt) {
  // The last requested byte and the trailer error come out of the same inflate call.
  const Bytes content = BuildContent(SomeEntries(3));
  Envelope env;
  env.trailer = Trailer::Wrong;
  const LoadOutcome out = LoadBytes(Wrap(content, env));
  EXPECT_TRUE(out.ok()) << out.reason;
  ExpectDelivered(content, content.size());
}

TEST_F(LoaderTest, PlainTextIsNoStream) {
  const std::string text = "Dies ist kein Installationsprotokoll.\n";
  const LoadOutcome out = LoadBytes(Bytes(text.begin(), text.end()));
  EXPECT_EQ(out.status, LoadStatus::NotZlibStream);
  EXPECT_EQ(header.EntryCount, 0);
}

TEST_F(LoaderTest, NamesThatAreNoRegularFileLeaveTheStoreUnchanged) {
  const TLogHeader before = header;
  const std::string fifo = dir.File("pipe.TVL");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir.File("ordner.TVL").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("schleife-b.TVL", dir.File("schleife-a.TVL").c_str()), 0);
  ASSERT_EQ(::symlink("schleife-a.TVL", dir.File("schleife-b.TVL").c_str()), 0);
  struct Case {
    std::string name;
    LoadStatus status;
  };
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
  dir.Write("gesperrt/log.TVL", Wrap(BuildContent(SomeEntries(1))));
  ASSERT_EQ(::chmod(dir.File("gesperrt").c_str(), 0600), 0);
  if (::geteuid() != 0) cases.push_back({dir.File("gesperrt/log.TVL"), LoadStatus::NoSuchFile});  // EACCES
  dir.Write("log.TVL", Wrap(BuildContent(SomeEntries(1))));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadOutcome out = Load(c.name);
    EXPECT_EQ(out.status, c.status) << out.reason;
    EXPECT_FALSE(out.storeChanged);
    EXPECT_EQ(std::memcmp(&header, &before, sizeof header), 0);
    EXPECT_EQ(table[0].Kind, static_cast<std::int32_t>(0xA5A5A5A5));
  }
  ASSERT_EQ(::chmod(dir.File("gesperrt").c_str(), 0700), 0);  // so that the folder can be removed
}

TEST_F(LoaderTest, MissingTableIsNeverTouched) {
  const std::string path = dir.Write("log.TVL", Wrap(BuildContent(SomeEntries(2))));
  const TLogHeader before = header;
  const LoadOutcome out = ReadLogFile(path, header, nullptr);
  EXPECT_EQ(out.status, LoadStatus::NoStore);
  EXPECT_EQ(std::memcmp(&header, &before, sizeof header), 0);
}

TEST_F(LoaderTest, FileHeldByAnotherOpenerIsRefused) {
  const std::string path = dir.Write("log.TVL", Wrap(BuildContent(SomeEntries(2))));
  const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const LoadOutcome out = Load(path);
  EXPECT_EQ(out.status, LoadStatus::InUse);
  EXPECT_EQ(header.EntryCount, 0);  // the header is cleared before the open
  ::close(holder);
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
    const LoadOutcome out = ReadLogFile(path, header, table.data(), c.sharing);
    EXPECT_EQ(out.status, c.status) << out.reason;
    EXPECT_EQ(header.EntryCount, c.status == LoadStatus::Loaded ? 2 : 0);
    ::close(holder);
  }
  // A shared load holds its lock only while it reads.
  EXPECT_TRUE(ReadLogFile(path, header, table.data(), FileSharing::ReadShared).ok());
  EXPECT_TRUE(CanLockExclusively(path));
}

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
  const int before = testing::OpenDescriptorCount();
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string path = dir.Write(std::string(name) + ".TVL", bytes);
    Load(path);
    EXPECT_EQ(testing::OpenDescriptorCount(), before);
    EXPECT_TRUE(CanLockExclusively(path));
  }
}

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
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(CanLockExclusively(paths[i])) << paths[i];
}

TEST_F(LoaderTest, SmallerLogAfterLargerShowsOnlyItsOwnEntries) {
  const Bytes ten = BuildContent(SomeEntries(10, 1));
  const Bytes three = BuildContent(SomeEntries(3, 2));
  ASSERT_TRUE(LoadBytes(Wrap(ten)).ok());
  ASSERT_TRUE(LoadBytes(Wrap(three)).ok());
  EXPECT_EQ(ClampEntryCount(header.EntryCount), 3);
  ExpectDelivered(three, three.size());
}

TEST(LogStoreTest, InitLoadAndDone) {
  std::memset(&LogHeader, 0x11, sizeof LogHeader);
  InitLogStore();
  ASSERT_TRUE(LogEntries);
  EXPECT_EQ(LogHeader.EntryCount, 0);
  EXPECT_EQ(ShownEntryCount(), 0);
  for (std::size_t i = 0; i < MaxLogEntries; ++i) ASSERT_EQ(LogEntries[i].Kind, 0);

  // The committed sample is what its recipe makes.
  const LoadOutcome out = LoadLogIntoStore(TVL_SOURCE_DIR "/examples/sample.TVL");
  EXPECT_TRUE(out.ok()) << out.reason;
  const Bytes content = testing::SampleContent();
  EXPECT_EQ(out.contentBytes, content.size());
  EXPECT_EQ(std::memcmp(&LogHeader, content.data(), sizeof LogHeader), 0);
  EXPECT_EQ(
      std::memcmp(LogEntries.get(), content.data() + sizeof LogHeader, content.size() - sizeof LogHeader), 0);
  EXPECT_EQ(ShownEntryCount(), LogHeader.EntryCount);

  DoneLogStore();
  EXPECT_FALSE(LogEntries);
  EXPECT_EQ(ShownEntryCount(), 0);  // no table, nothing to show
  EXPECT_EQ(LoadLogIntoStore(TVL_SOURCE_DIR "/examples/sample.TVL").status, LoadStatus::NoStore);
  DoneLogStore();  // a second release is harmless
}

TEST(LogStoreTest, ClampEntryCount) {
  EXPECT_EQ(ClampEntryCount(INT_MIN), 0);
  EXPECT_EQ(ClampEntryCount(-1), 0);
  EXPECT_EQ(ClampEntryCount(0), 0);
  EXPECT_EQ(ClampEntryCount(4096), 4096);
  EXPECT_EQ(ClampEntryCount(4097), 4096);
  EXPECT_EQ(ClampEntryCount(INT_MAX), 4096);
}

}  // namespace
}  // namespace tvl
