// Writes the benchmark log of N entries: make_bench_log N OUTPUT.TVL
#include <cstdlib>
#include <iostream>

#include "BenchLogs.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_bench_log N OUTPUT.TVL\n";
    return 2;
  }
  tvl::testing::WriteFile(argv[2], tvl::testing::Wrap(tvl::bench::RealisticContent(std::atoi(argv[1]))));
  return 0;
}
