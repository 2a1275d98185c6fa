// Test-only writer of install logs: builds header and entries, and wraps content in a zlib stream
// with any header bytes, block type, trailer and trailing garbage. Nothing in the product writes the
// format; tests, fuzz seeds, benchmarks and the sample use this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tvl/Data.h"

namespace tvl::testing {

using Bytes = std::vector<std::uint8_t>;

// ---- Records --------------------------------------------------------------------------------

TLogHeader MakeHeader(std::int32_t entryCount);

// An entry with Kind, Data1 (length byte = text size, at most 255) and Number; Data2 as text when
// given (cut to 255 bytes, NUL-terminated).
TLogEntry MakeEntry(std::int32_t kind, std::string_view data1, std::uint32_t number = 0,
                    std::string_view data2 = {});
TLogEntry MakeFileBackup(std::string_view path, double fileDate, std::int32_t fileSize);
TLogEntry MakeRegBackup(std::string_view key, std::int32_t typeCode, std::int32_t regInteger,
                        std::string_view regString);

// Uncompressed content: header (with EntryCount = count, or entries.size() when not given)
// followed by the entries.
Bytes BuildContent(const std::vector<TLogEntry>& entries, std::optional<std::int32_t> count = {});
Bytes BuildContent(const TLogHeader& header, const std::vector<TLogEntry>& entries);

// ---- Envelope ---------------------------------------------------------------------------------

enum class Blocks { Stored, Fixed, Dynamic, Level6 };
enum class Trailer { Right, Wrong, Missing, Cut1, Cut2, Cut3 };

struct Envelope {
  std::uint8_t cmf = 0x78;          // method 8, 32 KiB window
  std::uint8_t level = 2;           // FLG bits 6-7
  bool presetDictionary = false;    // FLG bit 5; adds a 4-byte DICTID
  std::optional<std::uint8_t> flg;  // exact FLG byte instead of computing FCHECK
  Blocks blocks = Blocks::Level6;
  Trailer trailer = Trailer::Right;
  Bytes after;  // bytes after the end of the stream
};

// content wrapped as one zlib stream with the given envelope.
Bytes Wrap(const Bytes& content, const Envelope& envelope = {});

// The BTYPE of the first deflate block of a stream made by Wrap (0 stored, 1 fixed, 2 dynamic).
int FirstBlockType(const Bytes& stream, const Envelope& envelope = {});

// ---- Files ------------------------------------------------------------------------------------

void WriteFile(const std::string& path, const Bytes& bytes);

#ifndef _WIN32
// The number of descriptors this process has open.
int OpenDescriptorCount();
#endif

// A temporary folder that is removed with everything in it when this object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Writes bytes to a new file of that name and returns its path.
  std::string Write(std::string_view name, const Bytes& bytes) const;

 private:
  std::string path_;
};

}  // namespace tvl::testing
