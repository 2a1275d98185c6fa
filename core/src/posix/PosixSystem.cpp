// The system layer on POSIX systems.
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "tvl/System.h"
#include "tvl/TimePatterns.h"

namespace tvl {
namespace {

// The identity of a regular file from its status; nothing for anything else.
std::optional<FileIdentity> IdentityOf(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}


// An open file and its lock; closing the descriptor also drops the lock. owned: false for
// standard input, which stays open.
class PosixFile : public InputFile {
 public:
  explicit PosixFile(int fd, bool owned = true) : fd_(fd), owned_(owned) {}
  ~PosixFile() override {
    if (owned_) ::close(fd_);
  }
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
  SystemCode ReadErrorCode() const override { return error_; }
  std::optional<FileIdentity> Identity() const override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return IdentityOf(st);
  }

 private:
  int fd_;
  bool owned_;
  int error_ = 0;
};

// What an errno from looking up or opening a file says of the file.
FileError FileErrorOf(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return FileError::NotFound;
    case EACCES:
    case EPERM: return FileError::AccessDenied;  // the file, or a folder on the way
    case EISDIR: return FileError::Directory;
    case ENOMEM: return FileError::OutOfMemory;
    default: return FileError::Other;
  }
}

// Owns fd from here on: closed when no file can be made of it.
std::unique_ptr<PosixFile> FileOf(int fd, bool owned = true) {
  try {
    return std::make_unique<PosixFile>(fd, owned);
  } catch (...) {
    if (owned) ::close(fd);
    throw;
  }
}

class PosixFileSystem : public FileSystem {
 public:
  FileError LookUp(const std::string& name, SystemCode& code) const override {
    code = 0;
    if (name.find('\0') != std::string::npos) return FileError::NotFound;  // would name a different path
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
      code = errno;
      // Whatever else made the look-up fail (no such file, a symlink loop, a name too long), the
      // name does not name an existing file.
      const FileError error = FileErrorOf(code);
      return error == FileError::AccessDenied || error == FileError::OutOfMemory ? error : FileError::NotFound;
    }
    if (S_ISDIR(st.st_mode)) return FileError::Directory;
    if (!S_ISREG(st.st_mode)) return FileError::NotRegularFile;
    return FileError::None;
  }

  // Keeping the file to itself is an exclusive, non-blocking flock: an opener that holds any
  // flock on the file makes the open fail with InUse, and nobody can take one while it is open.
  // ReadShared takes a shared flock: shared readers never refuse each other, while an exclusive
  // holder and a shared one refuse each other both ways. O_NONBLOCK keeps a FIFO or device that
  // replaced the name after the look-up from blocking the open; fstat on the very descriptor then
  // refuses anything but a regular file.
  std::unique_ptr<InputFile> Open(const std::string& name, FileSharing sharing, FileError& error,
                                  SystemCode& code) const override {
    code = 0;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
      code = errno;
      error = FileErrorOf(code);
      return nullptr;
    }
    auto file = FileOf(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      code = errno;
      error = FileErrorOf(code);
      return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
      error = S_ISDIR(st.st_mode) ? FileError::Directory : FileError::NotRegularFile;
      return nullptr;
    }
    const int lock = sharing == FileSharing::ReadShared ? LOCK_SH : LOCK_EX;
    while (::flock(fd, lock | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) {
        code = errno;
        error = FileError::InUse;
        return nullptr;
      }
      break;  // the file system offers no locks: read unlocked rather than not at all
    }
    error = FileError::None;
    return file;
  }
};

}  // namespace

std::string SystemCodeText(SystemCode code) { return std::strerror(code); }

bool SystemCodeIsOutOfMemory(SystemCode code) { return code == ENOMEM; }

bool SystemCodeIsNoSuchFile(SystemCode code) { return code == 0 || code == ENOENT; }

const FileSystem& SystemFileSystem() {
  static const PosixFileSystem system;
  return system;
}

std::optional<char32_t> RegionalTimeSeparator() {
  // The time category of the locale that LC_ALL, LC_TIME or LANG names now; the process's own
  // setting is put back afterwards, so that reading it changes nothing else. The locale's formats
  // are taken as UTF-8, the codeset of every locale that names a separator beyond ASCII here.
  const char* current = std::setlocale(LC_TIME, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  std::optional<char32_t> separator;
  errno = 0;
  if (std::setlocale(LC_TIME, "") != nullptr) {
    separator = TimeSeparatorOfStrftime(::nl_langinfo(T_FMT), ::nl_langinfo(T_FMT_AMPM));
  } else if (errno == ENOMEM) {
    // The locale exists but could not be read: no separator would be one the user never chose.
    throw std::bad_alloc();
  }
  std::setlocale(LC_TIME, saved.c_str());
  return separator;
}

int SystemAnsiCodePage() { return 0; }  // POSIX systems have none

std::string CharacterLocaleName() {
  // The order in which the C library chooses the locale of characters.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

namespace {

// An iconv descriptor from a Windows code page to UTF-16, closed on every path.
class IconvDecoder : public SystemDecoder {
 public:
  explicit IconvDecoder(iconv_t cd) : cd_(cd) {}
  ~IconvDecoder() override { ::iconv_close(cd_); }
  IconvDecoder(const IconvDecoder&) = delete;
  IconvDecoder& operator=(const IconvDecoder&) = delete;

  // From a fresh state, so that converters that combine a letter with a following accent give the
  // bytes' own character.
  std::optional<char16_t> DecodeOne(std::string_view bytes) override {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char in[2];
    const std::size_t size = std::min(bytes.size(), sizeof in);
    std::memcpy(in, bytes.data(), size);
    char* ip = in;
    std::size_t il = size;
    char out[8];
    char* op = out;
    std::size_t ol = sizeof out;
    if (::iconv(cd_, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) return std::nullopt;
    if (::iconv(cd_, nullptr, nullptr, &op, &ol) == static_cast<std::size_t>(-1)) return std::nullopt;
    if (sizeof out - ol != 2 || il != 0) return std::nullopt;
    return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::unique_ptr<SystemDecoder> OpenSystemDecoder(int codePage) {
  const std::string name = "CP" + std::to_string(codePage);
  const iconv_t cd = ::iconv_open("UTF-16LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  try {
    return std::make_unique<IconvDecoder>(cd);
  } catch (...) {
    ::iconv_close(cd);
    throw;
  }
}

std::optional<FileIdentity> IdentifyFile(const std::string& name) {
  struct stat st {};
  if (name.find('\0') != std::string::npos || ::stat(name.c_str(), &st) != 0) return std::nullopt;
  return IdentityOf(st);
}

std::unique_ptr<InputFile> OpenInputStream(const std::string& name, SystemCode& code) {
  if (name == "-") {
    // Standard input that is a folder, or that was opened for writing only, gives no list.
    const int mode = ::fcntl(STDIN_FILENO, F_GETFL);
    struct stat st {};
    if (mode == -1 || (mode & O_ACCMODE) == O_WRONLY) {
      code = EBADF;
      return nullptr;
    }
    if (::fstat(STDIN_FILENO, &st) == 0 && S_ISDIR(st.st_mode)) {
      code = EISDIR;
      return nullptr;
    }
    return FileOf(STDIN_FILENO, false);
  }
  if (name.find('\0') != std::string::npos) {  // would name a different path
    code = ENOENT;
    return nullptr;
  }
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    code = errno;
    return nullptr;
  }
  // A folder opens but cannot be read: refused here, as Windows refuses it.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    code = EISDIR;
    return nullptr;
  }
  return FileOf(fd);
}

}  // namespace tvl
