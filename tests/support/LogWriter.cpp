/*
 * Builds log files byte by byte for tests. Entries go behind a header into one flat content block,
 * which is deflated and set between two leading bytes and a checksum trailer. The envelope
 * settings can make the leading bytes, trailer and tail deviate from a valid zlib stream while the
 * compressed body stays intact. The result can be written to disk, for instance into a temporary
 * folder that its owner object deletes again.
 */
#include "LogWriter.h"

#include <zlib.h>
#ifndef _WIN32
#include <dirent.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace tvl::testing {

TLogHeader MakeHeader(std::int32_t entryCount) {
  TLogHeader h;
  std::memset(&h, 0, sizeof h);
  // Bytes the reader keeps but never interprets: fill them so that a test sees them travel.
  for (std::size_t i = 0; i < sizeof h.Reserved1; ++i)
    h.Reserved1[i] = static_cast<std::uint8_t>('A' + i % 7);
  // The two fills differ in letters and period (A to G, a to k), so swapped or shifted fields
  // show.
  for (std::size_t i = 0; i < sizeof h.Reserved2; ++i)
    h.Reserved2[i] = static_cast<std::uint8_t>('a' + i % 11);
  h.EntryCount = entryCount;
  return h;
}

// Data1 carries its length in byte 0, so "AB" becomes 02 41 42; Data2 gets no length, only the
// zeros left by the memset. Longer texts are cut at 255 bytes, the most a length byte can hold.
TLogEntry MakeEntry(std::int32_t kind, std::string_view data1, std::uint32_t number, std::string_view data2) {
  TLogEntry e;
  std::memset(&e, 0, sizeof e);
  e.Kind = kind;
  const std::size_t len1 = std::min<std::size_t>(data1.size(), 255);
  e.Data1[0] = static_cast<std::uint8_t>(len1);
  if (len1 > 0) std::memcpy(e.Data1 + 1, data1.data(), len1);
  e.Number = number;
  if (!data2.empty()) std::memcpy(e.Data2, data2.data(), std::min<std::size_t>(data2.size(), 255));
  return e;
}

TLogEntry MakeFileBackup(std::string_view path, double fileDate, std::int32_t fileSize) {
  TLogEntry e = MakeEntry(lkFileBackup, path);
  e.FileBackup.FileDate = fileDate;
  e.FileBackup.FileSize = fileSize;
  return e;
}

TLogEntry MakeRegBackup(std::string_view key, std::int32_t typeCode, std::int32_t regInteger,
                        std::string_view regString) {
  TLogEntry e = MakeEntry(lkRegBackup, key, static_cast<std::uint32_t>(typeCode));
  e.RegBackup.RegInteger = regInteger;
  if (!regString.empty()) {
    std::memcpy(e.RegBackup.RegString, regString.data(), std::min<std::size_t>(regString.size(), 247));
  }
  return e;
}

// Copies the structs as they lie in memory, so their layout is the file format.
Bytes BuildContent(const TLogHeader& header, const std::vector<TLogEntry>& entries) {
  Bytes out(sizeof header + entries.size() * sizeof(TLogEntry));
  std::memcpy(out.data(), &header, sizeof header);
  if (!entries.empty())
    std::memcpy(out.data() + sizeof header, entries.data(), entries.size() * sizeof(TLogEntry));
  return out;
}

// A given count goes into the header unchecked, so it can contradict the number of entries that
// follow.
Bytes BuildContent(const std::vector<TLogEntry>& entries, std::optional<std::int32_t> count) {
  return BuildContent(MakeHeader(count.value_or(static_cast<std::int32_t>(entries.size()))), entries);
}

namespace {

// zlib picks the type of each block itself; level and strategy only steer it, and FirstBlockType
// tells what came out.
Bytes RawDeflate(const Bytes& content, Blocks blocks) {
  int level = 6;
  int strategy = Z_DEFAULT_STRATEGY;
  switch (blocks) {
    case Blocks::Stored: level = 0; break;
    case Blocks::Fixed:
      level = 9;
      strategy = Z_FIXED;
      break;
    case Blocks::Dynamic:
      level = 9;
      strategy = Z_HUFFMAN_ONLY;
      break;
    case Blocks::Level6: break;
  }
  z_stream s{};
  // Negative window bits give a bare deflate stream, since Wrap adds header and trailer itself.
  if (deflateInit2(&s, level, Z_DEFLATED, -15, 9, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
  Bytes out(deflateBound(&s, static_cast<uLong>(content.size())) + 64);
  s.next_in = const_cast<Bytef*>(content.data());
  s.avail_in = static_cast<uInt>(content.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&s, Z_FINISH);
  deflateEnd(&s);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(s.total_out);
  return out;
}

// An explicit flg is returned as is, even if its check fails. Otherwise the low five bits are
// raised until cmf * 256 + flg divides by 31: cmf 0x78 and level 2 give 0x7880, remainder 3, so 28
// is added and flg is 0x9C.
std::uint8_t MakeFlg(const Envelope& env) {
  if (env.flg) return *env.flg;
  std::uint8_t flg = static_cast<std::uint8_t>((env.level & 3u) << 6);
  if (env.presetDictionary) flg = static_cast<std::uint8_t>(flg | 0x20);
  const unsigned rest = (env.cmf * 256u + flg) % 31u;
  if (rest != 0) flg = static_cast<std::uint8_t>(flg + (31 - rest));
  return flg;
}

}  // namespace

Bytes Wrap(const Bytes& content, const Envelope& env) {
  Bytes out{env.cmf, MakeFlg(env)};
  if (env.presetDictionary) {
    // With a null buffer adler32 returns its start value 1, so the id bytes are 00 00 00 01.
    const uLong id = adler32(0L, nullptr, 0);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(id >> shift));
  }
  const Bytes body = RawDeflate(content, env.blocks);
  out.insert(out.end(), body.begin(), body.end());

  // The checksum covers the uncompressed content and is stored high byte first.
  uLong adler = adler32(1L, content.data(), static_cast<uInt>(content.size()));
  if (env.trailer == Trailer::Wrong) adler ^= 0x01020304u;
  Bytes trailer;
  for (int shift = 24; shift >= 0; shift -= 8) trailer.push_back(static_cast<std::uint8_t>(adler >> shift));
  std::size_t keep = 4;
  switch (env.trailer) {
    case Trailer::Missing: keep = 0; break;
    case Trailer::Cut1: keep = 1; break;
    case Trailer::Cut2: keep = 2; break;
    case Trailer::Cut3: keep = 3; break;
    default: break;
  }
  out.insert(out.end(), trailer.begin(), trailer.begin() + static_cast<std::ptrdiff_t>(keep));
  out.insert(out.end(), env.after.begin(), env.after.end());
  return out;
}

// Bits 1 and 2 of the first deflate byte hold the type: 0 stored, 1 fixed, 2 dynamic. A dictionary
// id moves that byte from offset 2 to 6.
int FirstBlockType(const Bytes& stream, const Envelope& env) {
  const std::size_t first = env.presetDictionary ? 6 : 2;
  return (stream.at(first) >> 1) & 3;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

#ifndef _WIN32
// Also counts the dot entries and the descriptor opendir itself holds, so compare two calls rather
// than read one as absolute.
int OpenDescriptorCount() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d) != nullptr) ++n;
    ::closedir(d);
  }
  return n;
}
#endif

TempDir::TempDir() {
  std::random_device random;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path p = base / ("tvltest-" + std::to_string(random()));
    std::error_code ec;
    // False also means the name already exists, so a folder is never shared; another random name
    // is tried.
    if (std::filesystem::create_directory(p, ec)) {
      path_ = p.generic_string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(std::string_view name, const Bytes& bytes) const {
  std::string p = File(name);
  WriteFile(p, bytes);
  return p;
}

}  // namespace tvl::testing
