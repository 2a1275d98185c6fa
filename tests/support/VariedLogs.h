// Named install log files of every envelope, count and damage case that the loader tells apart,
// with one entry of every kind: the fuzz seeds and the files on which tvldump and tvldump.exe must
// agree.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "LogWriter.h"

namespace tvl::testing {

// One entry of every kind, an unknown kind among them.
std::vector<TLogEntry> EveryKind();

// Files that load, fail or load in part, each with a short name.
std::vector<std::pair<std::string, Bytes>> VariedLogFiles();

}  // namespace tvl::testing
