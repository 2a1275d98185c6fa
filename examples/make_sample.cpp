// Writes the sample install log: make_sample OUTPUT.TVL
#include <iostream>

#include "SampleLog.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_sample OUTPUT.TVL\n";
    return 2;
  }
  tvl::testing::WriteFile(argv[1], tvl::testing::SampleFile());
  return 0;
}
