// Loading install log files: envelopes, counts, damage, file kinds, locking and what the store
// holds afterwards.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <new>

#include <zlib.h>

#include "LoaderFixture.h"
#include "LogWriter.h"
#include "MemoryFileSystem.h"
#include "SampleLog.h"
#include "VariedLogs.h"
#include "tvl/LogReader.h"

namespace tvl {
namespace {

using testing::Blocks;
using testing::Envelope;
using testing::MemoryFileSystem;
using testing::Trailer;

// One row of the envelope table. The block type uses deflate's own numbers, 0 stored, 1 fixed and
// 2 dynamic, and most rows leave it out because only three of them depend on it.
struct EnvelopeCase {
  const char* name;
  Envelope envelope;
  LoadStatus status;
  int blockType = -1;  // checked when not -1
};

// Applies the change to a default envelope and returns the result, so that a table row names only
// what differs from the usual file.
Envelope With(auto change) {
  Envelope e;
  change(e);
  return e;
}

// The first zlib byte carries the method in its low four bits, which must be 8, and the window
// field in its high four, at most 7. Thus 0x88 fails by its window and 0x77 by its method. Both
// header bytes read as one big-endian number must divide by 31: 0x789C does, 0x789D leaves 1.
// Trailer faults and extra bytes lie behind the requested content and do not matter.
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
  // Without entries the header is the last thing requested and the trailer follows it directly, so
  // each envelope is tried with both the first and the second request as the final one.
  for (const bool empty : {false, true}) {
    const Bytes content = BuildContent(SomeEntries(empty ? 0 : 3));
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (empty ? ", no entries" : ", 3 entries"));
      // The framework runs SetUp once per test, not per round. Without this call the bytes of the
      // round before could pass for delivered ones.
      SetUp();
      const Bytes file = Wrap(content, c.envelope);
      if (c.blockType >= 0) {
        // Checks the test's own input: a compressor that chose another block type would leave the
        // row testing something else.
        ASSERT_EQ(testing::FirstBlockType(file, c.envelope), c.blockType);
      }
      const LoadOutcome out = LoadBytes(file);
      EXPECT_EQ(out.status, c.status) << out.reason;
      if (c.status == LoadStatus::Loaded) {
        EXPECT_EQ(out.contentBytes, content.size());
        ExpectDelivered(content, content.size());
      } else {
        EXPECT_EQ(out.contentBytes, 0u);
        // With a cleared header the count is 0, so this compares the 1560 header bytes and no
        // slot.
        ExpectDelivered(content, 0);
        EXPECT_FALSE(out.reason.empty());
      }
    }
  }
}

// The content is the bare header, 1560 bytes, and the loader must ask for exactly that much.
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
  // The largest content a load can ask for: 1560 + 4096 * 520 = 2131480 bytes.
  EXPECT_EQ(out.contentBytes, 1560u + 4096u * 520u);
  ExpectDelivered(content, content.size());
}

TEST_F(LoaderTest, OnlyTheAnnouncedEntriesAreLoaded) {
  // The second argument overrides the announced count: five entries are in the stream, but the
  // header speaks of two.
  const Bytes content = BuildContent(SomeEntries(5), 2);
  const LoadOutcome out = LoadBytes(Wrap(content));
  EXPECT_TRUE(out.ok()) << out.reason;
  // This count, 2600 bytes, is what shows that entries three to five were not fetched; the
  // comparison below ends at the announced slots.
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
    // The header keeps the count as the file gave it. Whoever walks the table must therefore go
    // through ClampEntryCount, or would step past the last slot.
    EXPECT_EQ(header.EntryCount, 4097);
    EXPECT_EQ(ClampEntryCount(header.EntryCount), MaxLogEntries);
    // The content is one slot longer than the table, so the comparison stops after 4096 entries.
    ExpectDelivered(content, 1560u + 4096u * 520u);
  }
  // A negative count clamps to 0, so the load ends after the header although two entries follow in
  // the stream.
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
    // The count clamps to 4096 slots, of which the stream fills two. Running out of content takes
    // precedence over the count being out of range.
    EXPECT_EQ(out.status, LoadStatus::ContentEndsEarly);
    ExpectDelivered(content, content.size());  // slots 2 ... 4095 are zero, not the earlier log
  }
}

// Stored blocks copy the content unpacked, so content byte n stands at file offset 7 + n and each
// cut tells exactly how many bytes can arrive. The 3120 bytes fit into a single stored block, so
// no further block header shifts the offsets.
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
    // Bytes decoded before the input ran out still count as delivered, even though the load fails.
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
    // How much half a compressed stream yields depends on the compressor, so the loader's own
    // count is used below. This check keeps the comparison from passing with nothing delivered.
    EXPECT_GT(out.contentBytes, 0u);
    ExpectDelivered(content, out.contentBytes);
  }
  {
    SCOPED_TRACE("reserved block type 3");
    SetUp();
    Bytes bad = file;
    // Byte 2 is the first behind the zlib header. Its lowest bit marks the last block and the next
    // two give the block type, so setting 0x06 makes the type 3 whatever it was before.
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
  // Five announced entries want 1560 + 5 * 520 = 4160 bytes, while three present ones give 1560 +
  // 3 * 520 = 3120.
  EXPECT_NE(out.reason.find("3120 von 4160 Bytes"), std::string::npos) << out.reason;
  ExpectDelivered(content, content.size());  // slots 3 and 4 are zero
  {
    SCOPED_TRACE("content shorter than the header");
    SetUp();
    // Every byte is 1, so the count at offset 532 arrives as 0x01010101 and clamps to 4096. The
    // comparison below thus covers the whole table, which must be zero.
    const Bytes shortContent(1000, 1);
    EXPECT_EQ(LoadBytes(Wrap(shortContent)).status, LoadStatus::ContentEndsEarly);
    ExpectDelivered(shortContent, 1000);
  }
}

// Once the requested output is full the load has succeeded, whatever code inflate returns with it.
// Looking at the return code first would reject this file.
TEST_F(LoaderTest, DamageRightBehindCompleteContentDoesNotFailIt) {
  // The last requested byte and the trailer error come out of the same inflate call.
  const Bytes content = BuildContent(SomeEntries(3));
  Envelope env;
  env.trailer = Trailer::Wrong;
  const LoadOutcome out = LoadBytes(Wrap(content, env));
  EXPECT_TRUE(out.ok()) << out.reason;
  ExpectDelivered(content, content.size());
}

// The first letter is 0x44, whose low four bits give method 4 and not 8, so the text already fails
// at the zlib header. The count of 0 shows that the header was cleared all the same.
TEST_F(LoaderTest, PlainTextIsNoStream) {
  const std::string text = "Dies ist kein Installationsprotokoll.\n";
  const LoadOutcome out = LoadBytes(Bytes(text.begin(), text.end()));
  EXPECT_EQ(out.status, LoadStatus::NotZlibStream);
  EXPECT_EQ(header.EntryCount, 0);
}

// A null table has to be noticed before the header is cleared, so here the header keeps SetUp's
// pattern.
TEST_F(LoaderTest, MissingTableIsNeverTouched) {
  const std::string path = dir.Write("log.TVL", Wrap(BuildContent(SomeEntries(2))));
  const TLogHeader before = header;
  const LoadOutcome out = ReadLogFile(path, header, nullptr);
  EXPECT_EQ(out.status, LoadStatus::NoStore);
  EXPECT_EQ(std::memcmp(&header, &before, sizeof header), 0);
}

// Memory that runs out within a load fails the load like any other failure: nothing escapes, and
// the store is as after a failed load (before the header was cleared: unchanged; after: a cleared
// header and no stale slots).
TEST_F(LoaderTest, AnAllocationThatFailsInsideALoadIsAFailedLoad) {
  // A file system in memory that runs out of memory at one of two points. Open always throws;
  // LookUp throws only when asked to, and otherwise finds the file so that the load gets as far as
  // Open.
  struct NoMemoryAt : MemoryFileSystem {
    bool atLookUp = false;
    FileError LookUp(const std::string& name, SystemCode& code) const override {
      if (atLookUp) throw std::bad_alloc();
      return MemoryFileSystem::LookUp(name, code);
    }
    std::unique_ptr<InputFile> Open(const std::string&, FileSharing, FileError&,
                                    SystemCode&) const override {
      throw std::bad_alloc();  // as the input buffer or the open file would
    }
  };
  const Bytes file = Wrap(BuildContent(SomeEntries(3)));
  for (const bool atLookUp : {true, false}) {
    SCOPED_TRACE(atLookUp ? "at the look-up" : "at the open");
    SetUp();
    NoMemoryAt files;
    files.atLookUp = atLookUp;
    files.Add("log.TVL", file);
    const TLogHeader before = header;
    LoadOutcome out;
    EXPECT_NO_THROW(out = ReadLogFile("log.TVL", header, table.data(), FileSharing::None, files));
    EXPECT_EQ(out.status, LoadStatus::OutOfMemory);
    EXPECT_EQ(out.reason, "Zu wenig Arbeitsspeicher");
    // The header is cleared between the look-up and the open, so only a failure at the open leaves
    // a changed store.
    EXPECT_EQ(out.storeChanged, !atLookUp);
    if (atLookUp) {
      EXPECT_EQ(std::memcmp(&header, &before, sizeof header), 0);
    } else {
      // No content is expected, so the header must be all zero, and its count of 0 leaves no slot
      // to compare.
      ExpectDelivered({}, 0);
    }
  }
}

// The same bytes load alike from a file and from memory; files in memory share as files do.
TEST_F(LoaderTest, BytesInMemoryLoadAsFromAFile) {
  const Bytes content = BuildContent(SomeEntries(7));
  const Bytes cut = Wrap(content);
  // Half a file makes both loads fail midway, so the reason text and the partly filled store are
  // compared too, not just a success.
  const Bytes file(cut.begin(), cut.begin() + static_cast<std::ptrdiff_t>(cut.size() / 2));
  MemoryFileSystem memory;
  memory.Add("halb.TVL", file);
  memory.AddDirectory("ordner.TVL");
  const LoadOutcome fromFile = LoadBytes(file);
  const TLogHeader fileHeader = header;
  const std::vector<TLogEntry> fileTable = table;
  // Puts the fill patterns back; otherwise the second load would find the first one's bytes in
  // place and match without delivering anything.
  SetUp();
  const LoadOutcome fromMemory = ReadLogFile("halb.TVL", header, table.data(), FileSharing::None, memory);
  EXPECT_EQ(fromMemory.status, fromFile.status);
  EXPECT_EQ(fromMemory.reason, fromFile.reason);
  EXPECT_EQ(fromMemory.contentBytes, fromFile.contentBytes);
  EXPECT_EQ(std::memcmp(&header, &fileHeader, sizeof header), 0);
  // Compares the whole table, including slots that neither load touched, which hold the same fill
  // in both.
  EXPECT_EQ(std::memcmp(table.data(), fileTable.data(), table.size() * sizeof(TLogEntry)), 0);

  EXPECT_EQ(ReadLogFile("fehlt.TVL", header, table.data(), FileSharing::None, memory).status,
            LoadStatus::NoSuchFile);
  EXPECT_EQ(ReadLogFile("ordner.TVL", header, table.data(), FileSharing::None, memory).status,
            LoadStatus::NotRegularFile);
  FileError error;
  SystemCode code = 0;
  {
    // The open handle stands for another reader and holds its share until the block ends, so the
    // loads inside run against it.
    const auto shared = memory.Open("halb.TVL", FileSharing::ReadShared, error, code);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(ReadLogFile("halb.TVL", header, table.data(), FileSharing::None, memory).status,
              LoadStatus::InUse);
    EXPECT_EQ(ReadLogFile("halb.TVL", header, table.data(), FileSharing::ReadShared, memory).status,
              fromFile.status);
  }
  {
    const auto exclusive = memory.Open("halb.TVL", FileSharing::None, error, code);
    ASSERT_NE(exclusive, nullptr);
    EXPECT_EQ(ReadLogFile("halb.TVL", header, table.data(), FileSharing::ReadShared, memory).status,
              LoadStatus::InUse);
  }
  // Both handles are gone by now, so an exclusive load goes through again and ends as the half
  // file always does.
  EXPECT_EQ(ReadLogFile("halb.TVL", header, table.data(), FileSharing::None, memory).status, fromFile.status);
}

// What zlib's own zlib-format inflate makes of a file, read in the loader's two requests: status
// and message as the loader words them, and the bytes delivered.
struct ZlibReading {
  LoadStatus status = LoadStatus::Loaded;
  std::string problem;  // zlib's message, or the loader's word for running out of input
  std::vector<unsigned char> bytes;
};

// Serves as the yardstick for the loader: it inflates the file straight with zlib, first the
// header, then as many slots as the clamped count asks for. An empty problem means that both
// requests were filled.
ZlibReading ReadWithZlib(const Bytes& file) {
  ZlibReading r;
  z_stream z{};
  inflateInit(&z);
  // A copy, because next_in is set from a pointer to non-const bytes here.
  Bytes input = file;
  z.next_in = input.data();
  z.avail_in = static_cast<uInt>(input.size());
  // Room for the header and a full table. The clamped count keeps the second request inside it.
  std::vector<unsigned char> out(sizeof(TLogHeader) + MaxLogEntries * sizeof(TLogEntry));
  // Fills n bytes from the given offset and tells whether it got them all. A request for 0 bytes
  // succeeds without calling inflate.
  const auto request = [&](std::size_t from, std::size_t n) {
    z.next_out = out.data() + from;
    z.avail_out = static_cast<uInt>(n);
    while (z.avail_out > 0) {
      const int rc = inflate(&z, Z_NO_FLUSH);
      // A full output is looked at before the return code, so an error reported along with the
      // last byte is no failure. After Z_OK with room left the loop calls again; as the whole
      // input was handed over at once, Z_BUF_ERROR then means that there is no more of it.
      if (z.avail_out == 0 || rc == Z_OK) continue;
      r.problem = rc == Z_BUF_ERROR    ? "ran out"
                  : rc == Z_STREAM_END ? "ended"
                  : rc == Z_NEED_DICT  ? "dict"
                                       : z.msg;
      return false;
    }
    return true;
  };
  // The count can be read only if the header arrived whole. It is copied out because the buffer is
  // plain bytes.
  if (request(0, sizeof(TLogHeader))) {
    std::int32_t count;
    std::memcpy(&count, out.data() + 532, sizeof count);
    request(sizeof(TLogHeader), static_cast<std::size_t>(ClampEntryCount(count)) * sizeof(TLogEntry));
  }
  // total_out runs on over both requests, and the second writes right behind the first, so it is
  // the length of one unbroken piece.
  r.bytes.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(z.total_out));
  inflateEnd(&z);
  return r;
}

// The loader reads every stream as zlib's zlib-format inflate does: the same bytes, and a failure
// where zlib fails, with zlib's words: whole files, every cut of them, and single flipped bytes.
TEST_F(LoaderTest, ReadsEveryStreamAsZlibDoes) {
  std::vector<std::pair<std::string, Bytes>> files;
  for (const auto& [name, bytes] : testing::VariedLogFiles()) {
    if (bytes.size() > 20000) continue;  // the large ones add nothing but time
    files.emplace_back(name, bytes);
    // The step grows with the position: up to 16 every length is tried, beginning with the empty
    // file, while at 160 the next cut is 11 bytes further on. Early cuts, where the headers lie,
    // are thus the densest.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 16) {
      files.emplace_back(name + " cut at " + std::to_string(cut),
                         Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
    // The step is chosen so that a file of whatever size gets at most 24 flips: 2400 bytes give a
    // step of 101 and 24 places.
    for (std::size_t at = 0; at < bytes.size(); at += 1 + bytes.size() / 24) {
      Bytes flipped = bytes;
      flipped[at] ^= 0x41;
      files.emplace_back(name + " flipped at " + std::to_string(at), flipped);
    }
  }
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const ZlibReading zlib = ReadWithZlib(bytes);
    MemoryFileSystem memory;
    memory.Add("log.TVL", bytes);
    const LoadOutcome out = ReadLogFile("log.TVL", header, table.data(), FileSharing::None, memory);
    // Must hold before the comparisons below, which take their lengths from zlib's result.
    ASSERT_EQ(out.contentBytes, zlib.bytes.size());
    if (!zlib.bytes.empty()) {
      ASSERT_EQ(std::memcmp(&header, zlib.bytes.data(), std::min(zlib.bytes.size(), sizeof header)), 0);
    }
    // Also guards the subtraction, which would wrap around to a huge length for fewer bytes than a
    // header.
    if (zlib.bytes.size() > sizeof header) {
      ASSERT_EQ(
          std::memcmp(table.data(), zlib.bytes.data() + sizeof header, zlib.bytes.size() - sizeof header), 0);
    }
    if (zlib.problem.empty()) {
      // The yardstick clamps the count silently, so a flipped byte that spoils only the count is
      // no problem to zlib but is one to the loader.
      EXPECT_TRUE(out.ok() || out.status == LoadStatus::CountOutOfRange) << out.reason;
    } else if (zlib.problem == "ran out") {
      EXPECT_EQ(out.status, LoadStatus::FileEndsEarly) << out.reason;
    } else if (zlib.problem == "ended") {
      EXPECT_EQ(out.status, LoadStatus::ContentEndsEarly) << out.reason;
    } else if (zlib.problem == "dict") {
      EXPECT_EQ(out.status, LoadStatus::NeedsDictionary) << out.reason;
    } else {
      // The loader may add words of its own around zlib's message, so the message only has to
      // occur in the reason.
      EXPECT_NE(out.reason.find(zlib.problem), std::string::npos)
          << out.reason << " / zlib: " << zlib.problem;
    }
  }
}

// The seeds number the file names from 10000 and from 20000, so an entry left over from the first
// log cannot look like one of the second. There is no SetUp in between, because the larger log has
// to be in the store when the smaller one arrives.
TEST_F(LoaderTest, SmallerLogAfterLargerShowsOnlyItsOwnEntries) {
  const Bytes ten = BuildContent(SomeEntries(10, 1));
  const Bytes three = BuildContent(SomeEntries(3, 2));
  ASSERT_TRUE(LoadBytes(Wrap(ten)).ok());
  ASSERT_TRUE(LoadBytes(Wrap(three)).ok());
  EXPECT_EQ(ClampEntryCount(header.EntryCount), 3);
  ExpectDelivered(three, three.size());
}

// Takes the global store through its whole life: created empty, filled from a file, released. It
// does without the fixture, whose header and table are its own.
TEST(LogStoreTest, InitLoadAndDone) {
  // Rubbish in the header beforehand, so that the zero count below must come from InitLogStore.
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
  // The shown count equals the raw one only because the sample's count lies within the table.
  EXPECT_EQ(ShownEntryCount(), LogHeader.EntryCount);

  DoneLogStore();
  EXPECT_FALSE(LogEntries);
  EXPECT_EQ(ShownEntryCount(), 0);  // no table, nothing to show
  // After the release there is no table to load into, so the file that loaded a moment ago is
  // refused until the store is set up again.
  EXPECT_EQ(LoadLogIntoStore(TVL_SOURCE_DIR "/examples/sample.TVL").status, LoadStatus::NoStore);
  DoneLogStore();  // a second release is harmless
}

// Tries both sides of each bound of 0 ... 4096 and the extremes of the type.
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
