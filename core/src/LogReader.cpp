#include "tvl/LogReader.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "tvl/Messages.h"

namespace tvl {
namespace {

// Before zlib's words for what is wrong with the compressed data.
constexpr std::string_view DamagedDataText = "Komprimierte Daten besch\xC3\xA4" "digt: ";

constexpr std::size_t InputChunk = 65536;

// Turns an open file into one sequence of uncompressed bytes, taken by consecutive Read calls.
// "file" must stay open while this reader is in use.
//
// The stream is a zlib stream (RFC 1950), read exactly as zlib's own zlib-format inflate reads it,
// with the same outcomes and messages: the two header bytes are checked here in zlib's order, the
// deflate data goes through a raw inflate, and the Adler-32 trailer is checked here, against the
// bytes delivered, only when the stream ends before a request is complete (the only case in which
// zlib would read it for a load). A load that gets all its bytes never needs the checksum, so it
// is not computed as the bytes go by: that was a quarter of the time of a load.
class InflatingReader {
 public:
  explicit InflatingReader(InputFile& file) : file_(file), input_(new Bytef[InputChunk]) {}  // not zeroed
  InflatingReader(const InflatingReader&) = delete;
  InflatingReader& operator=(const InflatingReader&) = delete;
  ~InflatingReader() {
    if (ready_) inflateEnd(&strm_);
  }

  LoadStatus Init(std::string& reason) {
    const int rc = inflateInit2(&strm_, -MAX_WBITS);  // raw deflate, 32 KiB window
    if (rc == Z_MEM_ERROR) {
      reason = OutOfMemoryText;
      return LoadStatus::OutOfMemory;
    }
    if (rc != Z_OK) {  // zlib itself cannot work here (a library of another version)
      reason = std::string("Dekomprimierer kann nicht eingerichtet werden: ") +
               (strm_.msg ? strm_.msg : zError(rc));
      return LoadStatus::OpenFailed;
    }
    ready_ = true;
    return LoadStatus::Loaded;
  }

  // Delivers the next n uncompressed bytes straight into dst and adds the count delivered to
  // "delivered". Returns Loaded once all n bytes are there, whatever inflate said in the call that
  // delivered the last of them: damage behind complete bytes fails only a later request.
  // REQUIRES: at most MaxRequests calls (a load asks for the header, then for the entries).
  LoadStatus Read(void* dst, std::size_t n, std::uint64_t& delivered, std::string& reason) {
    strm_.next_out = static_cast<Bytef*>(dst);
    strm_.avail_out = static_cast<uInt>(n);
    Segment& segment = segments_.at(segmentCount_++);
    segment.start = static_cast<const Bytef*>(dst);
    LoadStatus status = LoadStatus::Loaded;
    while (strm_.avail_out > 0 && status == LoadStatus::Loaded) {
      if (strm_.avail_in == 0 && !eof_) Fill();
      switch (phase_) {
        case Phase::Header: status = ReadHeader(reason); break;
        case Phase::Dictionary:
          if (Pull(dictionaryId_, dictionaryBytes_, 4)) {
            reason = "Datenstrom verlangt ein voreingestelltes Wörterbuch";
            status = LoadStatus::NeedsDictionary;
          } else if (strm_.avail_in == 0 && eof_) {
            status = InputRanOut(reason);
          }
          break;
        case Phase::Data: {
          const uInt before = strm_.avail_out;
          const int rc = inflate(&strm_, Z_NO_FLUSH);
          delivered += before - strm_.avail_out;
          segment.size += before - strm_.avail_out;
          if (strm_.avail_out == 0) break;
          if (rc == Z_STREAM_END) {
            phase_ = Phase::Trailer;
          } else {
            status = Classify(rc, reason);
          }
          break;
        }
        case Phase::Trailer:
          if (Pull(trailer_, trailerBytes_, 4)) {
            status = CheckTrailer(reason);
          } else if (strm_.avail_in == 0 && eof_) {
            status = InputRanOut(reason);
          }
          break;
      }
    }
    return status;
  }

 private:
  enum class Phase { Header, Dictionary, Data, Trailer };

  struct Segment {
    const Bytef* start = nullptr;
    std::size_t size = 0;
  };

  void Fill() {
    const std::ptrdiff_t got = file_.Read(input_.get(), InputChunk);
    if (got <= 0) {
      eof_ = true;  // a failing read counts as the end of the file
      if (got < 0) readError_ = file_.ReadErrorCode();
      return;
    }
    strm_.next_in = input_.get();
    strm_.avail_in = static_cast<uInt>(got);
  }

  // Takes input bytes into dst until "have" reaches "need". True once it has.
  bool Pull(unsigned char* dst, int& have, int need) {
    while (have < need && strm_.avail_in > 0) {
      dst[have++] = *strm_.next_in++;
      --strm_.avail_in;
    }
    return have == need;
  }

  // The two header bytes, checked as zlib checks them and in its order.
  LoadStatus ReadHeader(std::string& reason) {
    if (!Pull(header_, headerBytes_, 2))
      return strm_.avail_in == 0 && eof_ ? InputRanOut(reason) : LoadStatus::Loaded;
    const unsigned cmf = header_[0], flg = header_[1];
    const char* problem = nullptr;
    if (((cmf << 8) | flg) % 31 != 0) {
      problem = "incorrect header check";
    } else if ((cmf & 0x0F) != Z_DEFLATED) {
      problem = "unknown compression method";
    } else if ((cmf >> 4) + 8 > MAX_WBITS) {
      problem = "invalid window size";
    }
    if (problem != nullptr) {
      reason = std::string("Kein zlib-Datenstrom (") + problem + ")";
      return LoadStatus::NotZlibStream;
    }
    phase_ = (flg & 0x20) != 0 ? Phase::Dictionary : Phase::Data;  // no dictionary is ever supplied
    return LoadStatus::Loaded;
  }

  // The stream ended before the request was complete: the trailer decides, as in zlib, between a
  // content that ends early and damaged data.
  LoadStatus CheckTrailer(std::string& reason) const {
    uLong check = adler32(0L, Z_NULL, 0);
    for (std::size_t i = 0; i < segmentCount_; ++i) {  // each at most a table: far below 4 GiB
      check = adler32(check, segments_[i].start, static_cast<uInt>(segments_[i].size));
    }
    const uLong want = (static_cast<uLong>(trailer_[0]) << 24) | (static_cast<uLong>(trailer_[1]) << 16) |
                       (static_cast<uLong>(trailer_[2]) << 8) | trailer_[3];
    if (check != want) {
      reason = std::string(DamagedDataText) + "incorrect data check";  // zlib's words for it
      return LoadStatus::DamagedData;
    }
    reason = "Inhalt endet vorzeitig";
    return LoadStatus::ContentEndsEarly;
  }

  // No input is left while the stream still needs some.
  LoadStatus InputRanOut(std::string& reason) const {
    if (readError_ && SystemCodeIsOutOfMemory(*readError_)) {
      reason = OutOfMemoryText;
      return LoadStatus::OutOfMemory;
    }
    if (readError_) {
      reason = WithSystemWords("Lesefehler", *readError_);
      return LoadStatus::ReadFailed;
    }
    reason = "Datei endet, bevor der Inhalt vollständig ist";
    return LoadStatus::FileEndsEarly;
  }

  // The outcome of one inflate call that left the request incomplete and the stream unfinished.
  LoadStatus Classify(int rc, std::string& reason) const {
    switch (rc) {
      case Z_OK: return LoadStatus::Loaded;          // progress made; go on
      case Z_BUF_ERROR: return InputRanOut(reason);  // no progress possible: the input has run out
      case Z_MEM_ERROR: reason = OutOfMemoryText; return LoadStatus::OutOfMemory;
      default:
        reason = std::string(DamagedDataText) + (strm_.msg ? strm_.msg : zError(rc));
        return LoadStatus::DamagedData;
    }
  }

  InputFile& file_;
  std::unique_ptr<Bytef[]> input_;
  z_stream strm_{};
  bool ready_ = false;
  bool eof_ = false;
  std::optional<SystemCode> readError_;
  Phase phase_ = Phase::Header;
  unsigned char header_[2] = {};
  int headerBytes_ = 0;
  unsigned char dictionaryId_[4] = {};
  int dictionaryBytes_ = 0;
  unsigned char trailer_[4] = {};
  int trailerBytes_ = 0;
  static constexpr std::size_t MaxRequests = 2;
  std::array<Segment, MaxRequests> segments_;  // where each request's bytes went, for the trailer check
  std::size_t segmentCount_ = 0;
};

// What the system's refusal of a file means for a load.
LoadStatus StatusOf(FileError error) {
  switch (error) {
    case FileError::None: return LoadStatus::Loaded;
    case FileError::NotFound: return LoadStatus::NoSuchFile;
    case FileError::AccessDenied: return LoadStatus::AccessDenied;
    case FileError::Directory:
    case FileError::NotRegularFile: return LoadStatus::NotRegularFile;
    case FileError::InUse: return LoadStatus::InUse;
    case FileError::OutOfMemory: return LoadStatus::OutOfMemory;
    case FileError::Other: break;
  }
  return LoadStatus::OpenFailed;
}

// The load once the name is known to name a file: open it, set up the reader, read the header
// and the entries, release both. Declaration order makes the reader go before the file on every
// path.
LoadStatus ReadContent(const FileSystem& fileSystem, const std::string& fileName, FileSharing sharing,
                       TLogHeader& header, TLogEntry* table, LoadOutcome& out) {
  FileError error = FileError::None;
  SystemCode code = 0;
  const std::unique_ptr<InputFile> file = fileSystem.Open(fileName, sharing, error, code);
  if (file == nullptr) {
    out.reason = FileErrorText(error, code);
    return StatusOf(error);
  }

  InflatingReader reader(*file);
  LoadStatus status = reader.Init(out.reason);
  if (status != LoadStatus::Loaded) return status;

  status = reader.Read(&header, sizeof header, out.contentBytes, out.reason);
  if (status != LoadStatus::Loaded) return status;

  const int shown = ClampEntryCount(header.EntryCount);
  const std::size_t want = static_cast<std::size_t>(shown) * sizeof(TLogEntry);
  out.contentWanted += want;
  if (want > 0) {
    status = reader.Read(table, want, out.contentBytes, out.reason);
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
  try {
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
    SystemCode code = 0;
    const FileError error = fileSystem.LookUp(fileName, code);
    out.status = StatusOf(error);
    if (out.status != LoadStatus::Loaded) {
      out.reason = FileErrorText(error, code);
      return out;
    }

    std::memset(&header, 0, sizeof header);
    out.storeChanged = true;
    out.contentWanted = sizeof header;
    out.status = ReadContent(fileSystem, fileName, sharing, header, table, out);
    if (out.status == LoadStatus::ContentEndsEarly) {
      out.reason +=
          ": " + std::to_string(out.contentBytes) + " von " + std::to_string(out.contentWanted) + " Bytes";
    }
  } catch (const std::bad_alloc&) {
    // Memory ran out inside the load (the input buffer, a message): a failed load like any other.
    out.status = LoadStatus::OutOfMemory;
    try {
      out.reason = OutOfMemoryText;
    } catch (const std::bad_alloc&) {
      out.reason.clear();
    }
  }

  // No stale rows: whatever the load did not deliver of the slots that will be shown is zero. The
  // bytes arrive in order, header first, so what was delivered is known however the load ended.
  if (out.storeChanged) {
    const std::uint64_t entryBytes = out.contentBytes > sizeof header ? out.contentBytes - sizeof header : 0;
    const std::size_t shownBytes =
        static_cast<std::size_t>(ClampEntryCount(header.EntryCount)) * sizeof(TLogEntry);
    if (entryBytes < shownBytes) {
      std::memset(reinterpret_cast<unsigned char*>(table) + entryBytes, 0, shownBytes - entryBytes);
    }
  }
  return out;
}

LoadOutcome LoadLogIntoStore(const std::string& fileName, FileSharing sharing) {
  return ReadLogFile(fileName, LogHeader, LogEntries.get(), sharing);
}

}  // namespace tvl
