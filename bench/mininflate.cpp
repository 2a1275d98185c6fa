// The floor of a whole process: read a file, inflate its zlib stream into one buffer, exit.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  std::vector<unsigned char> in;
  unsigned char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) in.insert(in.end(), buf, buf + n);
  ::close(fd);
  std::vector<unsigned char> out(1560 + 4096 * 520);
  z_stream s{};
  inflateInit(&s);
  s.next_in = in.data();
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&s, Z_FINISH);
  inflateEnd(&s);
  return rc == Z_STREAM_END || rc == Z_OK ? 0 : 1;
}
