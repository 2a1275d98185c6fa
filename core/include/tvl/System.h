// The one seam between the core and the operating system, offering what the system offers and
// nothing else: files and their locks, the user's locale and regional time format, the system's
// own decoder of Windows code pages. It hands back what the system said (an error code, a raw
// pattern), never a program's words: those are the callers' (Messages.h). What only tvldump asks
// of the system (its arguments, standard streams and outputs) is dump/Console.h. One implementation per system (src/posix,
// src/windows), chosen by the build; nothing above this header knows which. File names are UTF-8
// here whatever the system uses underneath; on Windows they are WTF-8 (Utf.h), so that every name
// the system allows passes through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvl {

// ---- What the system said ------------------------------------------------------------------

// A failure's code as the system gives it: errno on POSIX systems, GetLastError() on Windows; 0
// where the system gave none.
using SystemCode = int;

// The system's own words for code, in one line of UTF-8; empty where it has none.
std::string SystemCodeText(SystemCode code);

// Whether code says that memory ran out (ENOMEM; ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY),
// whichever call returned it.
bool SystemCodeIsOutOfMemory(SystemCode code);

// Whether code says no more than that there is no such file (0, ENOENT; ERROR_FILE_NOT_FOUND and
// the other names Windows gives a missing file): a symlink loop or a name too long says more.
bool SystemCodeIsNoSuchFile(SystemCode code);

// ---- Files ---------------------------------------------------------------------------------

// Why the system would not give a file. The system's code goes beside it.
enum class FileError {
  None,
  NotFound,        // the name names nothing (a symlink loop and a name too long among the causes)
  AccessDenied,    // the file, or a folder on its way, may not be read or searched
  Directory,       // a directory
  NotRegularFile,  // a FIFO, socket or device
  InUse,           // another opener holds the file
  OutOfMemory,     // memory ran out, whichever call said so
  Other,           // the code says what
};

// How an opener shares the file with other openers while it reads.
enum class FileSharing {
  None,       // the viewer's load: no other opener, and none while it reads
  ReadShared  // a batch reader: other readers of this kind may read at the same time
};

// Which file on a disk a name or an open file is: two names of one file (hard links, a symbolic
// link and its target) give one identity, two files that both exist never do. The device and inode
// on POSIX systems; the volume's serial number and the file index on Windows.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the regular file that name names, symbolic links followed; nothing when it names
// none (no such file, a folder, a device, a pipe) or the system would not say.
std::optional<FileIdentity> IdentifyFile(const std::string& name);

// An open file, or a stream, read from its beginning. Closing is the destructor's job, on every
// path.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to n bytes into buffer: the count read, 0 at the end of the file, or -1 when reading
  // failed (then ReadErrorCode() says why).
  virtual std::ptrdiff_t Read(void* buffer, std::size_t n) = 0;
  virtual SystemCode ReadErrorCode() const = 0;
  // The identity of the regular file read, as IdentifyFile gives it; nothing for a pipe, a device
  // or a file held in memory.
  virtual std::optional<FileIdentity> Identity() const { return std::nullopt; }
};

// Files by name.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Whether name names an existing file that is not a directory: FileError::None when it does;
  // otherwise the error and the system's code. Opens nothing.
  virtual FileError LookUp(const std::string& name, SystemCode& code) const = 0;

  // Opens name for reading, existing files only, creating nothing. FileSharing::None: no other
  // opener may have the file open, and none can open it while it is open here; ReadShared: other
  // ReadShared openers may. Refuses at once, without blocking, anything but a file on a disk
  // (pipes, devices). On failure returns null with error and the system's code set.
  virtual std::unique_ptr<InputFile> Open(const std::string& name, FileSharing sharing, FileError& error,
                                          SystemCode& code) const = 0;
};

// The system's files.
const FileSystem& SystemFileSystem();

// ---- The user's locale ---------------------------------------------------------------------

// The system's own ANSI code page (Windows: GetACP), or 0 on a system that has none.
int SystemAnsiCodePage();

// The name of the user's locale of characters: the one LC_ALL names, else LC_CTYPE, else LANG (an
// empty one names none), as the C library takes them; empty on Windows.
std::string CharacterLocaleName();

// The character between hours and minutes in the user's time format, read now; nothing when the
// format has no single such character. POSIX: the time format of the locale that LC_ALL, LC_TIME
// and LANG name (nothing where there is no such locale); Windows: the user's short time format,
// else the time separator. Throws std::bad_alloc when memory runs out while the locale is read.
std::optional<char32_t> RegionalTimeSeparator();

// ---- The system's own decoder of Windows code pages -----------------------------------------

class SystemDecoder {
 public:
  virtual ~SystemDecoder() = default;
  // The one UTF-16 code unit that bytes (one or two) decode to together, from a fresh state;
  // nothing where the system gives none.
  virtual std::optional<char16_t> DecodeOne(std::string_view bytes) = 0;
};

// The system's decoder of the Windows code page codePage: iconv elsewhere, MultiByteToWideChar on
// Windows. Null when the system has none.
std::unique_ptr<SystemDecoder> OpenSystemDecoder(int codePage);

// ---- Streams ------------------------------------------------------------------------------

// The file name opened for reading from its beginning to its end, as a stream (a pipe or a FIFO
// as much as a file on a disk), or standard input for name "-". Null with code set when it cannot
// be opened: a folder, named or on standard input, and a standard input that is open for writing
// only, cannot. A read that fails returns -1 (ReadErrorCode() says why); a pipe whose writer closed
// it ends as a file does.
std::unique_ptr<InputFile> OpenInputStream(const std::string& name, SystemCode& code);

}  // namespace tvl
