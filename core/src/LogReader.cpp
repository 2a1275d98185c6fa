#include "tvl/LogReader.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <optional>

namespace tvl {
namespace {

constexpr std::size_t InputChunk = 65536;

// True when the two bytes are a zlib stream header that this reader accepts, leaving aside the
// preset-dictionary bit: method 8, a window of at most 32 KiB, CMF * 256 + FLG a multiple of 31.
bool IsAcceptableStreamHeader(unsigned char cmf, unsigned char flg) {
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

// Turns an open file into one sequence of uncompressed bytes, taken by consecutive Read calls.
// "file" must stay open while this reader is in use.
class InflatingReader {
 public:
  explicit InflatingReader(InputFile& file) : file_(file), input_(new Bytef[InputChunk]) {}  // not zeroed
  InflatingReader(const InflatingReader&) = delete;
  InflatingReader& operator=(const InflatingReader&) = delete;
  ~InflatingReader() {
    if (ready_) inflateEnd(&strm_);
  }

  LoadStatus Init(std::string& reason) {
    const int rc = inflateInit(&strm_);  // zlib format, default 15-bit window
    if (rc != Z_OK) {
      reason = std::string("Dekomprimierer kann nicht eingerichtet werden: ") +
               (strm_.msg ? strm_.msg : zError(rc));
      return LoadStatus::OutOfMemory;
    }
    ready_ = true;
    return LoadStatus::Loaded;
  }

  // Delivers the next n uncompressed bytes straight into dst and adds the count delivered to
  // "delivered". Returns Loaded once all n bytes are there, whatever inflate said in the call that
  // delivered the last of them: damage behind complete bytes fails only a later request.
  LoadStatus Read(void* dst, std::size_t n, std::uint64_t& delivered, std::string& reason) {
    strm_.next_out = static_cast<Bytef*>(dst);
    strm_.avail_out = static_cast<uInt>(n);
    LoadStatus status = LoadStatus::Loaded;
    while (strm_.avail_out > 0) {
      if (strm_.avail_in == 0 && !eof_) Fill();
      const uInt before = strm_.avail_out;
      const int rc = inflate(&strm_, Z_NO_FLUSH);
      delivered += before - strm_.avail_out;
      if (strm_.avail_out == 0) break;
      status = Classify(rc, reason);
      if (status != LoadStatus::Loaded) break;
    }
    return status;
  }

 private:
  void Fill() {
    const std::ptrdiff_t got = file_.Read(input_.get(), InputChunk);
    if (got <= 0) {
      eof_ = true;  // a failing read counts as the end of the file
      if (got < 0) readError_ = file_.ReadError();
      return;
    }
    if (seen_ < 2) {
      for (std::ptrdiff_t i = 0; i < got && seen_ < 2; ++i)
        head_[seen_++] = input_[static_cast<std::size_t>(i)];
    }
    strm_.next_in = input_.get();
    strm_.avail_in = static_cast<uInt>(got);
  }

  // The outcome of one inflate call that left the request incomplete.
  LoadStatus Classify(int rc, std::string& reason) const {
    switch (rc) {
      case Z_OK: return LoadStatus::Loaded;  // progress made; go on
      case Z_STREAM_END: reason = "Inhalt endet vorzeitig"; return LoadStatus::ContentEndsEarly;
      case Z_NEED_DICT:
        reason = "Datenstrom verlangt ein voreingestelltes Wörterbuch";
        return LoadStatus::NeedsDictionary;
      case Z_BUF_ERROR:  // no progress possible: the input has run out
        if (readError_) {
          reason = "Lesefehler: " + *readError_;
          return LoadStatus::ReadFailed;
        }
        reason = "Datei endet, bevor der Inhalt vollständig ist";
        return LoadStatus::FileEndsEarly;
      case Z_MEM_ERROR: reason = "Nicht genug Arbeitsspeicher zum Entpacken"; return LoadStatus::OutOfMemory;
      default:
        if (strm_.total_out == 0 && seen_ == 2 && !IsAcceptableStreamHeader(head_[0], head_[1])) {
          reason = std::string("Kein zlib-Datenstrom (") + (strm_.msg ? strm_.msg : zError(rc)) + ")";
          return LoadStatus::NotZlibStream;
        }
        reason = std::string("Komprimierte Daten beschädigt: ") + (strm_.msg ? strm_.msg : zError(rc));
        return LoadStatus::DamagedData;
    }
  }

  InputFile& file_;
  std::unique_ptr<Bytef[]> input_;
  z_stream strm_{};
  bool ready_ = false;
  bool eof_ = false;
  std::optional<std::string> readError_;
  unsigned char head_[2] = {0, 0};
  int seen_ = 0;
};

// Steps 4 to 8 of a load: open, set up the reader, read header and entries, release both.
// Declaration order makes the reader go before the file on every path.
LoadStatus ReadContent(const FileSystem& fileSystem, const std::string& fileName, FileSharing sharing,
                       TLogHeader& header, TLogEntry* table, LoadOutcome& out, std::uint64_t& entryBytes) {
  LoadStatus status = LoadStatus::Loaded;
  const std::unique_ptr<InputFile> file = fileSystem.Open(fileName, sharing, status, out.reason);
  if (file == nullptr) return status;

  InflatingReader reader(*file);
  status = reader.Init(out.reason);
  if (status != LoadStatus::Loaded) return status;

  status = reader.Read(&header, sizeof header, out.contentBytes, out.reason);
  if (status != LoadStatus::Loaded) return status;

  const int shown = ClampEntryCount(header.EntryCount);
  const std::size_t want = static_cast<std::size_t>(shown) * sizeof(TLogEntry);
  out.contentWanted += want;
  if (want > 0) {
    const std::uint64_t before = out.contentBytes;
    status = reader.Read(table, want, out.contentBytes, out.reason);
    entryBytes = out.contentBytes - before;
    if (status != LoadStatus::Loaded) return status;
  }
  if (shown != header.EntryCount) {
    out.reason = "Eintragsanzahl außerhalb von 0 bis " + std::to_string(MaxLogEntries) + ": " +
                 std::to_string(header.EntryCount);
    return LoadStatus::CountOutOfRange;
  }
  return LoadStatus::Loaded;
}

}  // namespace

LoadOutcome ReadLogFile(const std::string& fileName, TLogHeader& header, TLogEntry* table,
                        FileSharing sharing, const FileSystem& fileSystem) {
  LoadOutcome out;
  if (fileName.empty()) {
    out.status = LoadStatus::EmptyName;
    out.reason = "Kein Dateiname angegeben";
    return out;
  }
  if (table == nullptr) {
    out.status = LoadStatus::NoStore;
    out.reason = "Kein Protokollspeicher vorhanden";
    return out;
  }
  out.status = fileSystem.LookUp(fileName, out.reason);
  if (out.status != LoadStatus::Loaded) return out;

  std::memset(&header, 0, sizeof header);
  out.storeChanged = true;
  out.contentWanted = sizeof header;
  std::uint64_t entryBytes = 0;
  out.status = ReadContent(fileSystem, fileName, sharing, header, table, out, entryBytes);
  if (out.status == LoadStatus::ContentEndsEarly) {
    out.reason +=
        ": " + std::to_string(out.contentBytes) + " von " + std::to_string(out.contentWanted) + " Bytes";
  }

  // No stale rows: whatever the load did not deliver of the slots that will be shown is zero.
  const std::size_t shownBytes =
      static_cast<std::size_t>(ClampEntryCount(header.EntryCount)) * sizeof(TLogEntry);
  if (entryBytes < shownBytes) {
    std::memset(reinterpret_cast<unsigned char*>(table) + entryBytes, 0, shownBytes - entryBytes);
  }
  return out;
}

LoadOutcome LoadLogIntoStore(const std::string& fileName, FileSharing sharing) {
  return ReadLogFile(fileName, LogHeader, LogEntries.get(), sharing);
}

}  // namespace tvl
