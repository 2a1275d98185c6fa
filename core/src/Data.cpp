#include "tvl/Data.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tvl {

TLogHeader LogHeader{};
EntryTable LogEntries;

void EntryTableDeleter::operator()(TLogEntry* table) const noexcept { std::free(table); }

EntryTable NewEntryTable() {
  // calloc hands out zeroed pages without touching them: a small log costs only the pages it fills.
  void* table = std::calloc(MaxLogEntries, sizeof(TLogEntry));
  if (table == nullptr) throw std::bad_alloc();
  return EntryTable(static_cast<TLogEntry*>(table));
}

void InitLogStore() {
  std::memset(&LogHeader, 0, sizeof LogHeader);
  LogEntries = NewEntryTable();
}

void DoneLogStore() { LogEntries.reset(); }

int ClampEntryCount(std::int32_t entryCount) {
  return static_cast<int>(std::clamp<std::int32_t>(entryCount, 0, MaxLogEntries));
}

int ShownEntryCount() { return LogEntries ? ClampEntryCount(LogHeader.EntryCount) : 0; }

}  // namespace tvl
