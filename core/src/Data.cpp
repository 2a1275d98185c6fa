#include "tvl/Data.h"

#include <algorithm>
#include <cstring>

namespace tvl {

TLogHeader LogHeader{};
std::unique_ptr<TLogEntry[]> LogEntries;

void InitLogStore() {
  std::memset(&LogHeader, 0, sizeof LogHeader);
  LogEntries = std::make_unique<TLogEntry[]>(MaxLogEntries);  // value-initialised: all zero
}

void DoneLogStore() { LogEntries.reset(); }

int ClampEntryCount(std::int32_t entryCount) {
  return static_cast<int>(std::clamp<std::int32_t>(entryCount, 0, MaxLogEntries));
}

int ShownEntryCount() { return LogEntries ? ClampEntryCount(LogHeader.EntryCount) : 0; }

}  // namespace tvl
