// The floor of a whole process: read a file, inflate its zlib stream into one buffer, exit.
#include "InflateFloor.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::vector<unsigned char> in = tvl::bench::ReadWhole(argv[1]);
  std::vector<unsigned char> out(1560 + 4096 * 520);
  return tvl::bench::InflateWhole(in, out) ? 0 : 1;
}
