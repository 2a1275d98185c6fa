// tvldump's console on POSIX systems: arguments as the shell expanded them, standard streams and
// output files as descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Console.h"

namespace tvl {

std::vector<ProgramArgument> ProgramArguments(int argc, char** argv) {
  std::vector<ProgramArgument> args;
  for (int i = 0; i < argc; ++i) args.push_back({argv[i], false});  // the shell has expanded them
  return args;
}

std::vector<std::string> FilesMatching(const std::string&) { return {}; }

bool PrepareStandardStreams() {
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe: EPIPE from write
  std::signal(SIGXFSZ, SIG_IGN);  // a file at the size limit: EFBIG from write
  // A closed standard descriptor is held by /dev/null opened the other way round: written,
  // stdout and stderr fail with EBADF as a closed descriptor does; read, stdin does.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held != fd) {  // the lowest free number is fd, as the lower ones are open
      if (held >= 0) ::close(held);
      return false;
    }
  }
  return true;
}

namespace {

// Writes all of bytes to fd, going on after a partial write or a signal; done counts what was
// written.
StreamError WriteAll(int fd, std::string_view bytes, std::size_t& done) {
  done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      return {true, err == EPIPE, err};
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
    const bool known = ::fstat(fd, &st) == 0;
    piece_ = known && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) ? PIPE_BUF : std::size_t{1} << 16;
    // A regular file can be cut back; appended to, never below what it held when it was opened
    // (what others wrote before stays theirs).
    const int flags = ::fcntl(fd, F_GETFL);
    rewindable_ = known && S_ISREG(st.st_mode) && flags != -1;
    appending_ = flags != -1 && (flags & O_APPEND) != 0;
    floor_ = known ? st.st_size : 0;
    if (known && S_ISREG(st.st_mode)) {
      identity_ = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    }
  }
  ~PosixOutput() override {
    if (owned_) ::close(fd_);
  }
  PosixOutput(const PosixOutput&) = delete;
  PosixOutput& operator=(const PosixOutput&) = delete;

  StreamError Write(std::string_view bytes) override {
    std::size_t done = 0;
    const StreamError error = WriteAll(fd_, bytes, done);
    if (error.failed && done > 0 && rewindable_) CutBack(done);
    return error;
  }
  std::size_t WholeWriteSize() const override { return piece_; }
  std::optional<FileIdentity> Identity() const override { return identity_; }
  int Descriptor() const { return fd_; }

 private:
  // Takes back the last done bytes written.
  void CutBack(std::size_t done) {
    if (appending_) {
      struct stat st {};
      if (::fstat(fd_, &st) != 0) return;
      const off_t begin = st.st_size - static_cast<off_t>(done);
      if (begin >= floor_ && ::ftruncate(fd_, begin) != 0) return;  // nothing more to be done
      return;
    }
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    const off_t begin = end - static_cast<off_t>(done);
    if (end >= 0 && begin >= 0 && ::ftruncate(fd_, begin) == 0) ::lseek(fd_, begin, SEEK_SET);
  }

  int fd_;
  bool owned_;
  std::size_t piece_;
  bool rewindable_ = false;
  bool appending_ = false;
  off_t floor_ = 0;
  std::optional<FileIdentity> identity_;
};

// A file opened for output, not yet emptied; removed again if it was made here and never taken.
// The output it becomes is made with it, so that taking it allocates nothing.
class PosixPreparedOutput : public PreparedOutput {
 public:
  PosixPreparedOutput(std::unique_ptr<PosixOutput> out, std::string createdName)
      : out_(std::move(out)), createdName_(std::move(createdName)) {}
  ~PosixPreparedOutput() override {
    if (out_ == nullptr) return;
    out_.reset();
    if (!createdName_.empty()) ::unlink(createdName_.c_str());
  }
  PosixPreparedOutput(const PosixPreparedOutput&) = delete;
  PosixPreparedOutput& operator=(const PosixPreparedOutput&) = delete;

  const OutputStream& Output() const override { return *out_; }
  bool Created() const override { return !createdName_.empty(); }

  bool RemoveIfCreated() override {
    if (createdName_.empty()) return false;
    out_.reset();
    const bool removed = ::unlink(createdName_.c_str()) == 0;
    createdName_.clear();
    return removed;
  }

  std::unique_ptr<OutputStream> Take(SystemCode& code) noexcept override {
    // Only a regular file is emptied; a device or a FIFO takes what comes.
    if (out_->Identity() && ::ftruncate(out_->Descriptor(), 0) != 0) {
      code = errno;
      return nullptr;
    }
    return std::move(out_);
  }

 private:
  std::unique_ptr<PosixOutput> out_;  // null once taken
  std::string createdName_;           // empty: the file was there before
};

}  // namespace

StreamError WriteStandardStream(StandardStream stream, std::string_view utf8) {
  std::size_t done = 0;
  return WriteAll(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO, utf8, done);
}

std::unique_ptr<OutputStream> OpenStandardStream(StandardStream stream) {
  return std::make_unique<PosixOutput>(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO,
                                       false);
}

namespace {

// Where a symbolic link that leads to nothing would have its file made; nothing for any other name.
std::optional<std::string> DanglingLinkTarget(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  std::string target(PATH_MAX, '\0');
  const ssize_t n = ::readlink(name.c_str(), target.data(), target.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
  target.resize(static_cast<std::size_t>(n));
  const std::size_t slash = name.rfind('/');
  if (target.front() != '/' && slash != std::string::npos) target.insert(0, name, 0, slash + 1);
  return target;
}

}  // namespace

std::unique_ptr<PreparedOutput> PrepareOutputFile(const std::string& name, SystemCode& code) {
  if (name.find('\0') != std::string::npos) {
    code = EINVAL;
    return nullptr;
  }
  std::string path = name;
  int links = 0;
  for (int attempt = 0; attempt < 3;) {
    // Made here (and so to be removed again if never taken), or there before.
    std::string created = path;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno == EEXIST) {
      created.clear();
      fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd < 0 && errno == ENOENT) {
        if (std::optional<std::string> target = DanglingLinkTarget(path)) {
          if (++links > 40) {  // as many as the system follows
            code = ELOOP;
            return nullptr;
          }
          path = std::move(*target);
        } else {
          ++attempt;  // removed in between: try again
        }
        continue;
      }
    }
    if (fd < 0) {
      code = errno;
      return nullptr;
    }
    // What the file is must be known before it is used: a file that cannot be looked at is not
    // prepared.
    struct stat st {};
    std::unique_ptr<PosixOutput> out;
    try {
      if (::fstat(fd, &st) == 0) out = std::make_unique<PosixOutput>(fd, true);
      if (out == nullptr) code = errno;
    } catch (...) {
      ::close(fd);
      if (!created.empty()) ::unlink(created.c_str());
      throw;
    }
    if (out == nullptr) {
      ::close(fd);
      if (!created.empty()) ::unlink(created.c_str());
      return nullptr;
    }
    try {
      return std::make_unique<PosixPreparedOutput>(std::move(out), created);
    } catch (...) {
      out.reset();
      if (!created.empty()) ::unlink(created.c_str());
      throw;
    }
  }
  code = ENOENT;
  return nullptr;
}

}  // namespace tvl
