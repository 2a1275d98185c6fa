// The system layer on POSIX systems.
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>

#include "tvl/CodePage.h"
#include "tvl/System.h"

namespace tvl {
namespace {

std::string SystemError(int err) { return std::strerror(err); }

// An open file and its lock; closing the descriptor also drops the lock.
class PosixFile : public InputFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::ptrdiff_t Read(void* buffer, std::size_t n) override {
    ssize_t got;
    do {
      got = ::read(fd_, buffer, n);
    } while (got < 0 && errno == EINTR);
    if (got < 0) error_ = errno;
    return got;
  }
  std::string ReadError() const override { return SystemError(error_); }

 private:
  int fd_;
  int error_ = 0;
};

class PosixFileSystem : public FileSystem {
 public:
  LoadStatus LookUp(const std::string& name, std::string& reason) const override {
    if (name.find('\0') != std::string::npos) {  // would name a different path
      reason = "Datei nicht gefunden";
      return LoadStatus::NoSuchFile;
    }
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
      // Whatever made the look-up fail (no such file, a symlink loop, a name too long, a folder
      // that may not be searched), the name does not name an existing file.
      const int err = errno;
      reason = err == ENOENT || err == ENOTDIR ? std::string("Datei nicht gefunden")
                                               : "Datei nicht gefunden: " + SystemError(err);
      return LoadStatus::NoSuchFile;
    }
    if (!S_ISREG(st.st_mode)) {
      reason = S_ISDIR(st.st_mode) ? "Ist ein Verzeichnis" : "Keine reguläre Datei";
      return LoadStatus::NotRegularFile;
    }
    return LoadStatus::Loaded;
  }

  // Keeping the file to itself is an exclusive, non-blocking flock: an opener that holds any
  // flock on the file makes the open fail with InUse, and nobody can take one while it is open.
  // ReadShared takes a shared flock: shared readers never refuse each other, while an exclusive
  // holder and a shared one refuse each other both ways. O_NONBLOCK keeps a FIFO or device that
  // replaced the name after the look-up from blocking the open; fstat on the very descriptor then
  // refuses anything but a regular file.
  std::unique_ptr<InputFile> Open(const std::string& name, FileSharing sharing, LoadStatus& status,
                                  std::string& reason) const override {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
      const int err = errno;
      if (err == ENOENT || err == ENOTDIR) {
        status = LoadStatus::NoSuchFile;
        reason = "Datei nicht gefunden";
      } else {
        status = LoadStatus::OpenFailed;
        reason = "Datei kann nicht geöffnet werden: " + SystemError(err);
      }
      return nullptr;
    }
    auto file = std::make_unique<PosixFile>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      status = LoadStatus::NotRegularFile;
      reason = "Keine reguläre Datei";
      return nullptr;
    }
    const int lock = sharing == FileSharing::ReadShared ? LOCK_SH : LOCK_EX;
    while (::flock(fd, lock | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) {
        status = LoadStatus::InUse;
        reason = "Datei wird von einem anderen Programm verwendet";
        return nullptr;
      }
      break;  // the file system offers no locks: read unlocked rather than not at all
    }
    status = LoadStatus::Loaded;
    return file;
  }
};

}  // namespace

const FileSystem& SystemFileSystem() {
  static const PosixFileSystem system;
  return system;
}

char RegionalTimeSeparator() {
  // The time category of the locale that LC_ALL, LC_TIME or LANG names now; the process's own
  // setting is put back afterwards, so that reading it changes nothing else.
  const char* current = std::setlocale(LC_TIME, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  char separator = ':';
  if (std::setlocale(LC_TIME, "") != nullptr) {
    separator = TimeSeparatorOfStrftime(::nl_langinfo(T_FMT), ::nl_langinfo(T_FMT_AMPM));
  }
  std::setlocale(LC_TIME, saved.c_str());
  return separator;
}

int AnsiCodePage() { return 1252; }  // Linux has no ANSI code page

bool CodePageIsSingleByte(int codePage) {
  return std::find(SingleByteCodePages.begin(), SingleByteCodePages.end(), codePage) !=
         SingleByteCodePages.end();
}

namespace {

// What Windows gives for the bytes that a single-byte code page leaves undefined, where iconv
// gives nothing: a byte from 0x80 to 0x9F is the C1 control of the same value, and these are
// characters of the private use area (one, 0xCA of 1255, a Hebrew point).
struct UndefinedByte {
  int codePage;
  unsigned char byte;
  char16_t unit;
};
constexpr UndefinedByte WindowsUndefinedBytes[] = {
    {874, 0xDB, 0xF8C1},  {874, 0xDC, 0xF8C2},  {874, 0xDD, 0xF8C3},  {874, 0xDE, 0xF8C4},
    {874, 0xFC, 0xF8C5},  {874, 0xFD, 0xF8C6},  {874, 0xFE, 0xF8C7},  {874, 0xFF, 0xF8C8},
    {1253, 0xAA, 0xF8F9}, {1253, 0xD2, 0xF8FA}, {1253, 0xFF, 0xF8FB}, {1255, 0xCA, 0x05BA},
    {1255, 0xD9, 0xF88D}, {1255, 0xDA, 0xF88E}, {1255, 0xDB, 0xF88F}, {1255, 0xDC, 0xF890},
    {1255, 0xDD, 0xF891}, {1255, 0xDE, 0xF892}, {1255, 0xDF, 0xF893}, {1255, 0xFB, 0xF894},
    {1255, 0xFC, 0xF895}, {1255, 0xFF, 0xF896}, {1257, 0xA1, 0xF8FC}, {1257, 0xA5, 0xF8FD},
};

std::optional<char16_t> WindowsUndefinedByte(int codePage, unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return byte;
  for (const UndefinedByte& u : WindowsUndefinedBytes) {
    if (u.codePage == codePage && u.byte == byte) return u.unit;
  }
  return std::nullopt;
}

// An iconv descriptor, closed on every path.
class Converter {
 public:
  explicit Converter(const std::string& from) : cd_(::iconv_open("UTF-16LE", from.c_str())) {}
  ~Converter() {
    if (ok()) ::iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The one character that byte alone decodes to, from a fresh state (so that converters that
  // combine a letter with a following accent give the byte's own character).
  std::optional<char16_t> One(unsigned char byte) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(byte);
    char* ip = &in;
    std::size_t il = 1;
    char out[8];
    char* op = out;
    std::size_t ol = sizeof out;
    if (::iconv(cd_, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) return std::nullopt;
    if (::iconv(cd_, nullptr, nullptr, &op, &ol) == static_cast<std::size_t>(-1)) return std::nullopt;
    if (sizeof out - ol != 2) return std::nullopt;
    return static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                 (static_cast<unsigned char>(out[1]) << 8));
  }

 private:
  iconv_t cd_;
};

}  // namespace

bool DecodeCodePage(int codePage, std::string_view text, std::u16string& out) {
  if (!CodePageIsSingleByte(codePage)) return false;
  Converter converter("CP" + std::to_string(codePage));
  if (!converter.ok()) return false;
  const std::size_t at = out.size();
  for (const char c : text) {  // one character a byte: decoded one at a time
    const auto byte = static_cast<unsigned char>(c);
    std::optional<char16_t> unit = byte < 0x80 ? std::optional<char16_t>(byte) : converter.One(byte);
    if (!unit) unit = WindowsUndefinedByte(codePage, byte);
    if (!unit) {
      out.resize(at);
      return false;
    }
    out.push_back(*unit);
  }
  return true;
}

std::vector<ProgramArgument> ProgramArguments(int argc, char** argv) {
  std::vector<ProgramArgument> args;
  for (int i = 0; i < argc; ++i) args.push_back({argv[i], false});  // the shell has expanded them
  return args;
}

std::vector<std::string> FilesMatching(const std::string&) { return {}; }

void PrepareStandardStreams() { std::signal(SIGPIPE, SIG_IGN); }  // a closed pipe: EPIPE from write

namespace {

// Writes all of bytes to fd, going on after a partial write or a signal.
StreamError WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      return {true, err == EPIPE, SystemError(err)};
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

class PosixOutput : public OutputStream {
 public:
  // owned: the descriptor is closed with the stream.
  PosixOutput(int fd, bool owned) : fd_(fd), owned_(owned) {
    struct stat st {};
    // A pipe or socket takes a write whole only up to PIPE_BUF bytes; a regular file (opened for
    // appending), a terminal (whose layer holds its write lock for a whole write) and a device
    // like /dev/null take each write whole.
    piece_ = ::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) ? PIPE_BUF
                                                                                     : std::size_t{1} << 16;
  }
  ~PosixOutput() override {
    if (owned_) ::close(fd_);
  }
  PosixOutput(const PosixOutput&) = delete;
  PosixOutput& operator=(const PosixOutput&) = delete;

  StreamError Write(std::string_view bytes) override { return WriteAll(fd_, bytes); }
  std::size_t WholeWriteSize() const override { return piece_; }

 private:
  int fd_;
  bool owned_;
  std::size_t piece_;
};

}  // namespace

StreamError WriteStandardStream(StandardStream stream, std::string_view utf8) {
  return WriteAll(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO, utf8);
}

std::unique_ptr<OutputStream> OpenStandardStream(StandardStream stream) {
  return std::make_unique<PosixOutput>(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO,
                                       false);
}

std::unique_ptr<OutputStream> CreateOutputFile(const std::string& name, std::string& reason) {
  if (name.find('\0') != std::string::npos) {
    reason = "Datei kann nicht angelegt werden: " + SystemError(EINVAL);
    return nullptr;
  }
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    reason = "Datei kann nicht angelegt werden: " + SystemError(errno);
    return nullptr;
  }
  return std::make_unique<PosixOutput>(fd, true);
}

bool ReadWholeInput(const std::string& name, std::string& bytes, std::string& reason) {
  int fd = STDIN_FILENO;
  if (name != "-") {
    if (name.find('\0') != std::string::npos) {  // would name a different path
      reason = "Datei nicht gefunden";
      return false;
    }
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      reason = "Datei kann nicht geöffnet werden: " + SystemError(errno);
      return false;
    }
  }
  char chunk[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = "Lesen fehlgeschlagen: " + SystemError(errno);
      ok = false;
      break;
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  if (fd != STDIN_FILENO) ::close(fd);
  return ok;
}

}  // namespace tvl
