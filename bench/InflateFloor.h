// The floor every stage is measured against: the whole file read into memory, then one zlib
// inflate of it into one buffer.
#pragma once

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace tvl::bench {

inline std::vector<unsigned char> ReadWhole(const std::string& path) {
  std::vector<unsigned char> data;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return data;
  unsigned char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
  ::close(fd);
  return data;
}

// Inflates the zlib stream in "in" into "out" (sized by the caller). True when the stream ended or
// filled out.
inline bool InflateWhole(std::vector<unsigned char>& in, std::vector<unsigned char>& out) {
  z_stream s{};
  if (inflateInit(&s) != Z_OK) return false;
  s.next_in = in.data();
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&s, Z_FINISH);
  inflateEnd(&s);
  return rc == Z_STREAM_END || (rc == Z_BUF_ERROR && s.avail_out == 0);
}

}  // namespace tvl::bench
