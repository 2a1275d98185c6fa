// Logs with realistic texts for the benchmarks, written once to temporary files.
#pragma once

#include <string>

#include "LogWriter.h"

namespace tvl::bench {

// Content of a log with n entries of mixed kinds and German paths.
testing::Bytes RealisticContent(int n);

// Path of a level-6 compressed log with n entries (written on first use, removed at exit).
const std::string& LogFile(int n);

}  // namespace tvl::bench
