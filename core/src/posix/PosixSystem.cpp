// The system layer on POSIX systems.
#include <fcntl.h>
#include <langinfo.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>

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

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }

void PrepareStandardStreams() { std::signal(SIGPIPE, SIG_IGN); }  // a closed pipe: EPIPE from write

StreamError WriteStandardStream(StandardStream stream, std::string_view utf8) {
  const int fd = stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
  std::size_t done = 0;
  while (done < utf8.size()) {
    const ssize_t n = ::write(fd, utf8.data() + done, utf8.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      return {true, err == EPIPE, SystemError(err)};
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace tvl
