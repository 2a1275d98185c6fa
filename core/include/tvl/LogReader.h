// Reading an install log file into a log store.
#pragma once

#include <cstdint>
#include <string>

#include "tvl/Data.h"
#include "tvl/System.h"

namespace tvl {

// How a load ended.
enum class LoadStatus {
  Loaded,            // header and every announced entry arrived
  EmptyName,         // no file name given
  NoSuchFile,        // the name names nothing
  AccessDenied,      // the file, or a folder on its way, may not be read or searched
  NotRegularFile,    // a directory, FIFO, socket or device
  NoStore,           // there is no entry table
  OpenFailed,        // the file could not be opened (reason holds the system's word)
  InUse,             // another opener holds the file
  OutOfMemory,       // memory ran out: the decompressor, the input buffer or another allocation
  NotZlibStream,     // the first two bytes are no acceptable zlib stream header
  NeedsDictionary,   // the stream asks for a preset dictionary
  DamagedData,       // inflate reported damaged data (reason holds zlib's message)
  ReadFailed,        // reading the file failed before the content was complete
  FileEndsEarly,     // the file ends while the stream still needs input
  ContentEndsEarly,  // the stream ended before the content asked for was complete
  CountOutOfRange,   // EntryCount lies outside 0 ... MaxLogEntries; the in-range part was loaded
};

// What a load did. The viewer ignores it; tvldump and the tests report it.
struct LoadOutcome {
  LoadStatus status = LoadStatus::Loaded;
  std::string reason;               // German, UTF-8; empty when Loaded
  std::uint64_t contentBytes = 0;   // uncompressed bytes delivered into header and table
  std::uint64_t contentWanted = 0;  // bytes the load asked for (header + shown entries)
  bool storeChanged = false;        // false: the load ended before it cleared the header

  bool ok() const { return status == LoadStatus::Loaded; }
  // The entries whose 520 bytes all arrived: they follow the header without a gap.
  int EntriesRead() const {
    return contentBytes <= sizeof(TLogHeader) ? 0
                                              : static_cast<int>((contentBytes - sizeof(TLogHeader)) / sizeof(TLogEntry));
  }
};

// Loads the install log named by fileName into header and table (MaxLogEntries slots).
//
// Steps: an empty name, a name that is not an existing regular file (whatever made the look-up
// fail), or a missing table end the load with the store unchanged. Otherwise the header is cleared,
// the file is opened for reading and locked against other openers (with ReadShared: against
// openers that do not share), the zlib stream is inflated in input chunks of 65,536 bytes,
// 1560 bytes go into header and ClampEntryCount(EntryCount) * 520 bytes into table from slot 0.
// The decompressor is released before the file on every path.
//
// Every failure is a value, an allocation that fails within the load (OutOfMemory) among them.
// On failure everything delivered stays; the rest of the header is zero, and so is every byte of the
// slots 0 ... ClampEntryCount(header.EntryCount) - 1 that this load did not deliver, so a failed or
// short load never shows entries of an earlier log. Never reads or writes outside header and table;
// never blocks on a FIFO or device.
//
// REQUIRES: table is null or points to MaxLogEntries entries.
// The file services come from fileSystem: the system's, or bytes held in memory.
LoadOutcome ReadLogFile(const std::string& fileName, TLogHeader& header, TLogEntry* table,
                        FileSharing sharing = FileSharing::None,
                        const FileSystem& fileSystem = SystemFileSystem());

// ReadLogFile into the module's store (LogHeader, LogEntries).
LoadOutcome LoadLogIntoStore(const std::string& fileName, FileSharing sharing = FileSharing::None);

}  // namespace tvl
