// The one seam between the core and the operating system: the file services of a load, the
// regional time separator, the decoding of Windows code pages, and the standard streams and
// arguments of a command-line program. One implementation per system (src/posix, src/windows),
// chosen by the build; nothing above this header knows which. File names are UTF-8 here whatever
// the system uses underneath; on Windows they are WTF-8 (Utf.h), so that every name the system
// allows passes through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvl {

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

// How a load shares the file with other openers while it reads.
enum class FileSharing {
  None,       // the viewer's load: no other opener, and none while it reads
  ReadShared  // a batch reader: other readers of this kind may read at the same time
};

// An open file that a load reads from. Closing is the destructor's job, on every path.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to n bytes into buffer: the count read, 0 at the end of the file, or -1 when reading
  // failed (then ReadError() says why).
  virtual std::ptrdiff_t Read(void* buffer, std::size_t n) = 0;
  virtual std::string ReadError() const = 0;
};

// The file services of a load.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Whether name names an existing file that is not a directory: Loaded when it does; otherwise
  // a reason and AccessDenied (a folder on the way may not be searched: whether the file exists
  // cannot be told), OutOfMemory, NotRegularFile, or NoSuchFile (whatever else made the look-up
  // fail). Opens nothing.
  virtual LoadStatus LookUp(const std::string& name, std::string& reason) const = 0;

  // Opens name for reading, existing files only, creating nothing. FileSharing::None: no other
  // opener may have the file open, and none can open it while it is open here; ReadShared: other
  // ReadShared openers may. Refuses at once, without blocking, anything but a file on a disk
  // (pipes, devices). On failure returns null with status (NoSuchFile, AccessDenied,
  // NotRegularFile, InUse or OpenFailed) and reason set.
  virtual std::unique_ptr<InputFile> Open(const std::string& name, FileSharing sharing, LoadStatus& status,
                                          std::string& reason) const = 0;
};

// The system's files.
const FileSystem& SystemFileSystem();

// Files held in memory, for tests and fuzzing: a name serves the bytes added under it. Opening
// follows the system's sharing rules among the files open from this object.
class MemoryFileSystem : public FileSystem {
 public:
  // The bytes must outlive every load that reads them.
  void Add(const std::string& name, std::span<const std::uint8_t> bytes);
  // A name that looks up as a directory.
  void AddDirectory(const std::string& name);

  LoadStatus LookUp(const std::string& name, std::string& reason) const override;
  std::unique_ptr<InputFile> Open(const std::string& name, FileSharing sharing, LoadStatus& status,
                                  std::string& reason) const override;

 private:
  struct Entry {
    std::span<const std::uint8_t> bytes;
    bool directory = false;
    mutable int sharedOpens = 0;
    mutable bool exclusiveOpen = false;
  };
  std::map<std::string, Entry, std::less<>> entries_;
  friend class MemoryFile;
};

// The time separator of the user's regional settings, read now: one character that Windows-1252
// can hold, else ':'. POSIX: the time format of the locale that LC_ALL, LC_TIME and LANG name
// (':' where there is no such locale; std::bad_alloc where memory runs out while it is read).
// Windows: the user's short time format, else the time separator.
char RegionalTimeSeparator();

// The separator between the hour and minute fields of a time pattern in the letters Windows and
// Qt use ("HH:mm" gives ':', "H.mm" gives '.'; text in single quotes is skipped). ':' when there
// is no such single character or Windows-1252 cannot hold it.
char TimeSeparatorOfPattern(std::u16string_view pattern);

// The same for a strftime format as POSIX locales give it ("%H:%M:%S", "%H.%M.%S", "%T", "%r").
// ampmFormat stands in for "%r".
char TimeSeparatorOfStrftime(std::string_view format, std::string_view ampmFormat = "%I:%M:%S %p");

// ---- Code pages ---------------------------------------------------------------------------

// The system's ANSI code page, in which Windows programs write 8-bit text: Windows' own (GetACP);
// 1252 on a system that has none.
int AnsiCodePage();

// Whether every byte of the Windows code page codePage is one character by itself.
bool CodePageIsSingleByte(int codePage);

// Appends to out the UTF-16 of text in the Windows code page codePage, decoded by the system:
// MultiByteToWideChar on Windows, iconv elsewhere. A byte that the code page leaves undefined
// decodes as Windows decodes it, on every system. False (out unchanged) when the system cannot
// decode that code page.
bool DecodeCodePage(int codePage, std::string_view text, std::u16string& out);

// ---- Command-line programs ---------------------------------------------------------------

struct ProgramArgument {
  std::string text;      // UTF-8 (WTF-8 on Windows)
  bool pattern = false;  // names files by the wildcards * and ? that the program expands
};

// The program's arguments. POSIX: argv as the shell expanded it. Windows: the UTF-16 command line
// split as Windows programs split it; there the program itself expands wildcards, in arguments
// that hold * or ? outside quotes.
std::vector<ProgramArgument> ProgramArguments(int argc, char** argv);

// The names of the files that a pattern argument matches (its last part holds the wildcards), as
// the pattern writes its folder, sorted by name; empty when none does. Never "." or "..".
std::vector<std::string> FilesMatching(const std::string& pattern);

// Makes the standard streams ready for WriteStandardStream: a closed pipe, and a file that reaches
// the size limit of the process, are reported as errors instead of ending the program; no line end
// is translated; and a standard descriptor that is closed at start is held by the null device
// opened the wrong way round, so that no file opened later takes its number while a write to a
// closed stdout or stderr (or a read of a closed stdin) still fails. False when a closed one could
// not be held: then nothing may be opened.
bool PrepareStandardStreams();

enum class StandardStream { Output, Error };

// The outcome of a write to a standard stream.
struct StreamError {
  bool failed = false;
  bool brokenPipe = false;  // the reader went away: ends output quietly
  std::string reason;       // what the system says, for the message
};

// Writes UTF-8 bytes to stdout or stderr. Pipes and files get the bytes unchanged; a Windows
// console gets the text.
StreamError WriteStandardStream(StandardStream stream, std::string_view utf8);

// Where a program's output goes: a standard stream, or a file made for it.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // Writes all of bytes, in one call to the system where it can (WriteStandardStream's rules).
  // When a write to a file fails part of the way (a full disk), the file is cut back to where
  // this write began where that is safe (a file not opened for appending), so that a file made
  // of whole lines never ends in part of one.
  virtual StreamError Write(std::string_view bytes) = 0;
  // The most bytes that one Write puts out in one piece, never mixed with what other processes
  // write to the same stream at the same time: a pipe's atomic size (PIPE_BUF, 4,096 bytes on
  // Linux) for pipes and sockets; for a regular file (opened for appending), a terminal or a
  // device, which take every write whole, a size that keeps writes large.
  virtual std::size_t WholeWriteSize() const = 0;
};

// stdout or stderr as an OutputStream.
std::unique_ptr<OutputStream> OpenStandardStream(StandardStream stream);

// Creates the file name for writing, or empties it when it exists. Null with reason (German,
// UTF-8) on failure.
std::unique_ptr<OutputStream> CreateOutputFile(const std::string& name, std::string& reason);

// The file name opened for reading from its beginning to its end, as a stream (a pipe or a FIFO
// as much as a file on a disk), or standard input for name "-". Null with reason (German, UTF-8)
// when it cannot be opened. A read that fails returns -1 (ReadError() says why); a pipe whose
// writer closed it ends as a file does.
std::unique_ptr<InputFile> OpenInputStream(const std::string& name, std::string& reason);

}  // namespace tvl
