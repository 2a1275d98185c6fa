// Module Data: the install log records, the entry kinds and the one log store.
//
// Every size and offset of the .TVL content lives here. The records are byte-exact images of the
// uncompressed content: the loader writes the inflated bytes straight into them and no field is
// converted, so the layout below is the file's layout (packed, little-endian).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tvl {

static_assert(std::endian::native == std::endian::little,
              "the records are read byte for byte from a little-endian file");

#pragma pack(push, 1)

// The 1560-byte header at content offset 0. Only EntryCount is interpreted; the other bytes are
// loaded and kept, never looked at.
struct TLogHeader {
  std::uint8_t Reserved1[532];   // not interpreted
  std::int32_t EntryCount;       // number of TLogEntry records that follow the header
  std::uint8_t Reserved2[1024];  // not interpreted
};

// Data2 of an lkFileBackup entry (kind 12).
struct TFileBackupData {
  double FileDate;           // OLE Automation date: days since 30.12.1899, fraction = time of day
  std::int32_t FileSize;     // size in bytes, signed
  std::uint8_t Unused[244];  // not interpreted
};

// Data2 of an lkRegBackup entry (kind 16).
struct TRegBackupData {
  std::uint8_t Unused[4];   // not interpreted
  std::int32_t RegInteger;  // an integer value, signed
  char RegString[248];      // NUL-terminated string value, at most 247 characters
};

// One 520-byte entry; entry n starts at content offset 1560 + 520 * n.
struct TLogEntry {
  std::int32_t Kind;        // what the entry records, see the lk... values
  std::uint8_t Data1[256];  // length byte (0..255), then 255 character bytes
  std::uint32_t Number;     // unsigned; kind 16 reads the same bits as int32
  union {
    char Data2[256];             // NUL-terminated text
    TFileBackupData FileBackup;  // kind 12
    TRegBackupData RegBackup;    // kind 16
  };
};

#pragma pack(pop)

static_assert(sizeof(TLogHeader) == 1560);
static_assert(offsetof(TLogHeader, EntryCount) == 532);
static_assert(offsetof(TLogHeader, Reserved2) == 536);

static_assert(sizeof(TLogEntry) == 520);
static_assert(offsetof(TLogEntry, Kind) == 0);
static_assert(offsetof(TLogEntry, Data1) == 4);
static_assert(offsetof(TLogEntry, Number) == 260);
static_assert(offsetof(TLogEntry, Data2) == 264);
static_assert(offsetof(TLogEntry, FileBackup) == 264);
static_assert(offsetof(TLogEntry, RegBackup) == 264);

static_assert(sizeof(TFileBackupData) == 256);
static_assert(264 + offsetof(TFileBackupData, FileDate) == 264);
static_assert(264 + offsetof(TFileBackupData, FileSize) == 272);
static_assert(264 + offsetof(TFileBackupData, Unused) == 276);

static_assert(sizeof(TRegBackupData) == 256);
static_assert(264 + offsetof(TRegBackupData, RegInteger) == 268);
static_assert(264 + offsetof(TRegBackupData, RegString) == 272);

inline constexpr std::size_t LogHeaderSize = sizeof(TLogHeader);
inline constexpr std::size_t LogEntrySize = sizeof(TLogEntry);

// Values of TLogEntry::Kind. Every other value is an unrecognised kind that is still listed.
enum : std::int32_t {
  lkDirCreated = 1,
  lkFileCreated = 2,
  lkRegKeyCreated = 3,
  lkRegValueSet = 4,
  lkVariableValue = 11,
  lkFileBackup = 12,
  lkOcxRegistered = 13,
  lkInstallBegin = 14,
  lkInstallEnd = 15,
  lkRegBackup = 16,
};

// Capacity of the entry table, in entries.
inline constexpr int MaxLogEntries = 4096;

// Releases an entry table made by InitLogStore.
struct EntryTableDeleter {
  void operator()(TLogEntry* table) const noexcept;
};
using EntryTable = std::unique_ptr<TLogEntry[], EntryTableDeleter>;

// A zeroed table of MaxLogEntries entries, for a reader that keeps a store of its own (one per
// thread of a batch reader). Throws std::bad_alloc when it cannot be allocated.
EntryTable NewEntryTable();

// The log store. LogHeader exists for the whole run and is all zero at start; LogEntries owns the
// table of MaxLogEntries entries between InitLogStore and DoneLogStore and is empty otherwise.
extern TLogHeader LogHeader;
extern EntryTable LogEntries;

// Sets LogHeader to zero and allocates a zeroed table of MaxLogEntries entries.
// Throws std::bad_alloc when the table cannot be allocated; LogEntries then stays empty.
void InitLogStore();

// Releases the entry table if there is one. LogHeader is not touched.
void DoneLogStore();

// The number of entries that readers show for a header: EntryCount cut to 0 ... MaxLogEntries.
// Every reader of the table goes through this, so no count in a file can reach beyond the table.
int ClampEntryCount(std::int32_t entryCount);

// Entries of the store to show: ClampEntryCount(LogHeader.EntryCount), or 0 while there is no table.
int ShownEntryCount();

}  // namespace tvl
