// What tvldump asks of the system as a command-line program: its arguments, its standard
// streams and the files it writes. Like the core's seam (System.h) it hands back what the system
// said, never the program's words. One implementation per system (posix/, windows/).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tvl/System.h"

namespace tvl {

// The outcome of a write.
struct StreamError {
  bool failed = false;
  bool brokenPipe = false;  // the reader went away: ends output quietly
  SystemCode code = 0;      // what the system said
};

// Where a program's output goes: a standard stream, or a file made for it.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // Writes all of bytes, in one call to the system where it can. When a write to a file on a disk
  // fails part of the way (a full disk, the file size limit), the file is cut back to where this
  // write began, appended to or not (never below its length when it was opened), so that a file
  // made of whole lines never ends in part of one.
  virtual StreamError Write(std::string_view bytes) = 0;
  // The most bytes that one Write puts out in one piece, never mixed with what other processes
  // write to the same stream at the same time: a pipe's atomic size (PIPE_BUF, 4,096 bytes on
  // Linux) for pipes and sockets; for a regular file (opened for appending), a terminal or a
  // device, which take every write whole, a size that keeps writes large.
  virtual std::size_t WholeWriteSize() const = 0;
  // The identity of the file written, as IdentifyFile gives it, when it is a regular file on a
  // disk; nothing for a pipe, a terminal or a device.
  virtual std::optional<FileIdentity> Identity() const = 0;
};

// A file that a program will write, opened in two steps, so that a call naming several outputs
// changes none of them unless it can open them all, and none before it knows which file each is:
// PrepareOutputFile opens the file, creating it where it does not exist, and empties nothing; Take
// empties it and makes it the output. A prepared file that is never taken is left as it was; one
// that the preparation created is removed again.
class PreparedOutput {
 public:
  virtual ~PreparedOutput() = default;
  // The file, as the output will be: its identity, where it is a regular file.
  virtual const OutputStream& Output() const = 0;
  // Whether the preparation made the file (it did not exist before).
  virtual bool Created() const = 0;
  // The file, emptied, as an output; null with code set when it cannot be emptied. Once only.
  // Allocates nothing, so that no failure comes between emptying one output and another.
  virtual std::unique_ptr<OutputStream> Take(SystemCode& code) noexcept = 0;
  // Removes the file again if the preparation created it, taken or not (for a call that cannot
  // go on after it began emptying); whether it did.
  virtual bool RemoveIfCreated() = 0;
};

// name prepared for writing; null with code set when the system refuses it. A name that is a
// symbolic link to nothing is followed, as a shell's ">" follows it: the file is made where the
// link leads.
std::unique_ptr<PreparedOutput> PrepareOutputFile(const std::string& name, SystemCode& code);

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

// Writes UTF-8 bytes to stdout or stderr. Pipes and files get the bytes unchanged; a Windows
// console gets the text.
StreamError WriteStandardStream(StandardStream stream, std::string_view utf8);

// stdout or stderr as an OutputStream.
std::unique_ptr<OutputStream> OpenStandardStream(StandardStream stream);

}  // namespace tvl
