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
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "tvl/CodePage.h"
#include "tvl/System.h"

namespace tvl {
namespace {

std::string SystemError(int err) { return std::strerror(err); }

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
  std::string ReadError() const override { return SystemError(error_); }

 private:
  int fd_;
  bool owned_;
  int error_ = 0;
};

// The reason for an errno that says the name may not be reached.
bool IsAccessDenied(int err) { return err == EACCES || err == EPERM; }

std::string AccessDeniedReason(int err) { return "Kein Zugriff auf die Datei: " + SystemError(err); }

class PosixFileSystem : public FileSystem {
 public:
  LoadStatus LookUp(const std::string& name, std::string& reason) const override {
    if (name.find('\0') != std::string::npos) {  // would name a different path
      reason = "Datei nicht gefunden";
      return LoadStatus::NoSuchFile;
    }
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
      const int err = errno;
      if (IsAccessDenied(err)) {  // a folder on the way may not be searched
        reason = AccessDeniedReason(err);
        return LoadStatus::AccessDenied;
      }
      if (err == ENOMEM) {
        reason = "Zu wenig Arbeitsspeicher";
        return LoadStatus::OutOfMemory;
      }
      // Whatever else made the look-up fail (no such file, a symlink loop, a name too long), the
      // name does not name an existing file.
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
      } else if (IsAccessDenied(err)) {
        status = LoadStatus::AccessDenied;
        reason = AccessDeniedReason(err);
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
  errno = 0;
  if (std::setlocale(LC_TIME, "") != nullptr) {
    separator = TimeSeparatorOfStrftime(::nl_langinfo(T_FMT), ::nl_langinfo(T_FMT_AMPM));
  } else if (errno == ENOMEM) {
    // The locale exists but could not be read: ':' would be a separator the user never chose.
    throw std::bad_alloc();
  }
  std::setlocale(LC_TIME, saved.c_str());
  return separator;
}

// The page that Windows has for the user's locale: the one that LC_ALL names, else LC_CTYPE,
// else LANG (the order in which the C library chooses the locale of characters).
int AnsiCodePage() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return AnsiCodePageOfLocale(value);
  }
  return 1252;
}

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

  // The one character that bytes decode to together, from a fresh state (so that converters that
  // combine a letter with a following accent give the bytes' own character).
  std::optional<char16_t> One(const char* bytes, std::size_t size) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char in[2];
    std::memcpy(in, bytes, std::min(size, sizeof in));
    char* ip = in;
    std::size_t il = std::min(size, sizeof in);
    char out[8];
    char* op = out;
    std::size_t ol = sizeof out;
    if (::iconv(cd_, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) return std::nullopt;
    if (::iconv(cd_, nullptr, nullptr, &op, &ol) == static_cast<std::size_t>(-1)) return std::nullopt;
    if (sizeof out - ol != 2) return std::nullopt;
    return static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                 (static_cast<unsigned char>(out[1]) << 8));
  }
  std::optional<char16_t> One(unsigned char byte) {
    const char c = static_cast<char>(byte);
    return One(&c, 1);
  }

 private:
  iconv_t cd_;
};

// What Windows gives where iconv gives nothing in a double-byte code page: a single byte (0x00XX)
// or a range of pairs of one lead byte (lead, trail) that map to consecutive characters, mostly of
// the private use area that Windows keeps for characters a user defines. Made by
// scripts/windows-only-codes/run.sh from every byte and pair as both decode them.
struct WindowsOnlyCodes {
  int codePage;
  std::uint16_t first, last;
  char16_t firstUnit;
};
constexpr WindowsOnlyCodes WindowsOnlyDoubleByteCodes[] = {
    {932, 0x0080, 0x0080, 0x0080}, {932, 0x00A0, 0x00A0, 0xF8F0}, {932, 0x00FD, 0x00FF, 0xF8F1},
    {936, 0x00FF, 0x00FF, 0xF8F5}, {936, 0xA140, 0xA17E, 0xE4C6}, {936, 0xA180, 0xA1A0, 0xE505},
    {936, 0xA240, 0xA27E, 0xE526}, {936, 0xA280, 0xA2A0, 0xE565}, {936, 0xA2AB, 0xA2B0, 0xE766},
    {936, 0xA2E3, 0xA2E4, 0xE76C}, {936, 0xA2EF, 0xA2F0, 0xE76E}, {936, 0xA2FD, 0xA2FE, 0xE770},
    {936, 0xA340, 0xA37E, 0xE586}, {936, 0xA380, 0xA3A0, 0xE5C5}, {936, 0xA440, 0xA47E, 0xE5E6},
    {936, 0xA480, 0xA4A0, 0xE625}, {936, 0xA4F4, 0xA4FE, 0xE772}, {936, 0xA540, 0xA57E, 0xE646},
    {936, 0xA580, 0xA5A0, 0xE685}, {936, 0xA5F7, 0xA5FE, 0xE77D}, {936, 0xA640, 0xA67E, 0xE6A6},
    {936, 0xA680, 0xA6A0, 0xE6E5}, {936, 0xA6B9, 0xA6C0, 0xE785}, {936, 0xA6D9, 0xA6DF, 0xE78D},
    {936, 0xA6EC, 0xA6ED, 0xE794}, {936, 0xA6F3, 0xA6F3, 0xE796}, {936, 0xA6F6, 0xA6FE, 0xE797},
    {936, 0xA740, 0xA77E, 0xE706}, {936, 0xA780, 0xA7A0, 0xE745}, {936, 0xA7C2, 0xA7D0, 0xE7A0},
    {936, 0xA7F2, 0xA7FE, 0xE7AF}, {936, 0xA896, 0xA8A0, 0xE7BC}, {936, 0xA8BC, 0xA8BC, 0xE7C7},
    {936, 0xA8BF, 0xA8BF, 0xE7C8}, {936, 0xA8C1, 0xA8C4, 0xE7C9}, {936, 0xA8EA, 0xA8FE, 0xE7CD},
    {936, 0xA958, 0xA958, 0xE7E2}, {936, 0xA95B, 0xA95B, 0xE7E3}, {936, 0xA95D, 0xA95F, 0xE7E4},
    {936, 0xA989, 0xA995, 0xE7E7}, {936, 0xA997, 0xA9A3, 0xE7F4}, {936, 0xA9F0, 0xA9FE, 0xE801},
    {936, 0xAAA1, 0xAAFE, 0xE000}, {936, 0xABA1, 0xABFE, 0xE05E}, {936, 0xACA1, 0xACFE, 0xE0BC},
    {936, 0xADA1, 0xADFE, 0xE11A}, {936, 0xAEA1, 0xAEFE, 0xE178}, {936, 0xAFA1, 0xAFFE, 0xE1D6},
    {936, 0xD7FA, 0xD7FE, 0xE810}, {936, 0xF8A1, 0xF8FE, 0xE234}, {936, 0xF9A1, 0xF9FE, 0xE292},
    {936, 0xFAA1, 0xFAFE, 0xE2F0}, {936, 0xFBA1, 0xFBFE, 0xE34E}, {936, 0xFCA1, 0xFCFE, 0xE3AC},
    {936, 0xFDA1, 0xFDFE, 0xE40A}, {936, 0xFE50, 0xFE7E, 0xE815}, {936, 0xFE80, 0xFEA0, 0xE844},
    {936, 0xFEA1, 0xFEFE, 0xE468}, {949, 0x0080, 0x0080, 0x0080}, {949, 0x00FF, 0x00FF, 0xF8F7},
    {949, 0xC9A1, 0xC9FE, 0xE000}, {949, 0xFEA1, 0xFEFE, 0xE05E}, {950, 0x00FF, 0x00FF, 0xF8F8},
    {950, 0x8140, 0x817E, 0xEEB8}, {950, 0x81A1, 0x81FE, 0xEEF7}, {950, 0x8240, 0x827E, 0xEF55},
    {950, 0x82A1, 0x82FE, 0xEF94}, {950, 0x8340, 0x837E, 0xEFF2}, {950, 0x83A1, 0x83FE, 0xF031},
    {950, 0x8440, 0x847E, 0xF08F}, {950, 0x84A1, 0x84FE, 0xF0CE}, {950, 0x8540, 0x857E, 0xF12C},
    {950, 0x85A1, 0x85FE, 0xF16B}, {950, 0x8640, 0x867E, 0xF1C9}, {950, 0x86A1, 0x86FE, 0xF208},
    {950, 0x8740, 0x877E, 0xF266}, {950, 0x87A1, 0x87FE, 0xF2A5}, {950, 0x8840, 0x887E, 0xF303},
    {950, 0x88A1, 0x88FE, 0xF342}, {950, 0x8940, 0x897E, 0xF3A0}, {950, 0x89A1, 0x89FE, 0xF3DF},
    {950, 0x8A40, 0x8A7E, 0xF43D}, {950, 0x8AA1, 0x8AFE, 0xF47C}, {950, 0x8B40, 0x8B7E, 0xF4DA},
    {950, 0x8BA1, 0x8BFE, 0xF519}, {950, 0x8C40, 0x8C7E, 0xF577}, {950, 0x8CA1, 0x8CFE, 0xF5B6},
    {950, 0x8D40, 0x8D7E, 0xF614}, {950, 0x8DA1, 0x8DFE, 0xF653}, {950, 0x8E40, 0x8E7E, 0xE311},
    {950, 0x8EA1, 0x8EFE, 0xE350}, {950, 0x8F40, 0x8F7E, 0xE3AE}, {950, 0x8FA1, 0x8FFE, 0xE3ED},
    {950, 0x9040, 0x907E, 0xE44B}, {950, 0x90A1, 0x90FE, 0xE48A}, {950, 0x9140, 0x917E, 0xE4E8},
    {950, 0x91A1, 0x91FE, 0xE527}, {950, 0x9240, 0x927E, 0xE585}, {950, 0x92A1, 0x92FE, 0xE5C4},
    {950, 0x9340, 0x937E, 0xE622}, {950, 0x93A1, 0x93FE, 0xE661}, {950, 0x9440, 0x947E, 0xE6BF},
    {950, 0x94A1, 0x94FE, 0xE6FE}, {950, 0x9540, 0x957E, 0xE75C}, {950, 0x95A1, 0x95FE, 0xE79B},
    {950, 0x9640, 0x967E, 0xE7F9}, {950, 0x96A1, 0x96FE, 0xE838}, {950, 0x9740, 0x977E, 0xE896},
    {950, 0x97A1, 0x97FE, 0xE8D5}, {950, 0x9840, 0x987E, 0xE933}, {950, 0x98A1, 0x98FE, 0xE972},
    {950, 0x9940, 0x997E, 0xE9D0}, {950, 0x99A1, 0x99FE, 0xEA0F}, {950, 0x9A40, 0x9A7E, 0xEA6D},
    {950, 0x9AA1, 0x9AFE, 0xEAAC}, {950, 0x9B40, 0x9B7E, 0xEB0A}, {950, 0x9BA1, 0x9BFE, 0xEB49},
    {950, 0x9C40, 0x9C7E, 0xEBA7}, {950, 0x9CA1, 0x9CFE, 0xEBE6}, {950, 0x9D40, 0x9D7E, 0xEC44},
    {950, 0x9DA1, 0x9DFE, 0xEC83}, {950, 0x9E40, 0x9E7E, 0xECE1}, {950, 0x9EA1, 0x9EFE, 0xED20},
    {950, 0x9F40, 0x9F7E, 0xED7E}, {950, 0x9FA1, 0x9FFE, 0xEDBD}, {950, 0xA040, 0xA07E, 0xEE1B},
    {950, 0xA0A1, 0xA0FE, 0xEE5A}, {950, 0xFA40, 0xFA7E, 0xE000}, {950, 0xFAA1, 0xFAFE, 0xE03F},
    {950, 0xFB40, 0xFB7E, 0xE09D}, {950, 0xFBA1, 0xFBFE, 0xE0DC}, {950, 0xFC40, 0xFC7E, 0xE13A},
    {950, 0xFCA1, 0xFCFE, 0xE179}, {950, 0xFD40, 0xFD7E, 0xE1D7}, {950, 0xFDA1, 0xFDFE, 0xE216},
    {950, 0xFE40, 0xFE7E, 0xE274}, {950, 0xFEA1, 0xFEFE, 0xE2B3},
};

// A double-byte code page as Windows decodes it: a lead byte and the byte after it (unless that
// is a zero byte or missing) are one character, which is the code page's default character where
// the pair stands for none; a lead byte alone is the default character; any other byte is one
// character by itself.
class DoubleBytePage {
 public:
  explicit DoubleBytePage(int number) {
    const bool japanese = number == 932;
    defaultUnit_ = japanese ? u'\u30FB' : u'?';
    for (std::size_t b = 0x81; b <= 0xFE; ++b) {
      lead_[b] = !japanese || b <= 0x9F || (b >= 0xE0 && b <= 0xFC);
    }
    Converter converter("CP" + std::to_string(number));
    if (!converter.ok()) return;
    units_.assign(0x10000, defaultUnit_);
    for (std::size_t b = 0; b < 0x100; ++b) {
      if (b < 0x80) {
        units_[b] = static_cast<char16_t>(b);
      } else if (!lead_[b]) {
        units_[b] = converter.One(static_cast<unsigned char>(b)).value_or(defaultUnit_);
      } else {
        for (std::size_t t = 1; t < 0x100; ++t) {
          const char pair[2] = {static_cast<char>(b), static_cast<char>(t)};
          units_[(b << 8) | t] = converter.One(pair, 2).value_or(defaultUnit_);
        }
      }
    }
    for (const WindowsOnlyCodes& codes : WindowsOnlyDoubleByteCodes) {
      if (codes.codePage != number) continue;
      for (unsigned code = codes.first; code <= codes.last; ++code) {
        units_[code] = static_cast<char16_t>(codes.firstUnit + (code - codes.first));
      }
    }
  }

  bool ok() const { return !units_.empty(); }

  void Decode(std::string_view text, std::u16string& out) const {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
      const unsigned char b = *p++;
      if (!lead_[b]) {
        out.push_back(units_[b]);
      } else if (p < end && *p != 0) {
        out.push_back(units_[static_cast<std::size_t>((b << 8) | *p++)]);
      } else {
        out.push_back(defaultUnit_);
      }
    }
  }

 private:
  std::array<bool, 256> lead_{};
  char16_t defaultUnit_;
  std::vector<char16_t> units_;  // by byte (0x00XX) and by pair (lead << 8 | trail)
};

// The page of number, made once for the whole program; null when it is not a double-byte page
// or iconv lacks it.
const DoubleBytePage* DoubleBytePageOf(int number) {
  const auto& pages = DoubleByteCodePages;
  const auto it = std::find(pages.begin(), pages.end(), number);
  if (it == pages.end()) return nullptr;
  static std::array<std::once_flag, DoubleByteCodePages.size()> made;
  static std::array<std::optional<DoubleBytePage>, DoubleByteCodePages.size()> madePages;
  const auto index = static_cast<std::size_t>(it - pages.begin());
  std::call_once(made[index], [&] { madePages[index].emplace(number); });
  return madePages[index]->ok() ? &*madePages[index] : nullptr;
}

}  // namespace

bool DecodeCodePage(int codePage, std::string_view text, std::u16string& out) {
  if (const DoubleBytePage* page = DoubleBytePageOf(codePage)) {
    page->Decode(text, out);
    return true;
  }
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
    const bool known = ::fstat(fd, &st) == 0;
    piece_ = known && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) ? PIPE_BUF : std::size_t{1} << 16;
    // A file written at an offset of its own (not appended to with others) can be cut back.
    const int flags = ::fcntl(fd, F_GETFL);
    rewindable_ = known && S_ISREG(st.st_mode) && flags != -1 && (flags & O_APPEND) == 0;
  }
  ~PosixOutput() override {
    if (owned_) ::close(fd_);
  }
  PosixOutput(const PosixOutput&) = delete;
  PosixOutput& operator=(const PosixOutput&) = delete;

  StreamError Write(std::string_view bytes) override {
    std::size_t done = 0;
    const StreamError error = WriteAll(fd_, bytes, done);
    if (error.failed && done > 0 && rewindable_) {
      const off_t end = ::lseek(fd_, 0, SEEK_CUR);
      const off_t begin = end - static_cast<off_t>(done);
      if (end >= 0 && begin >= 0 && ::ftruncate(fd_, begin) == 0) ::lseek(fd_, begin, SEEK_SET);
    }
    return error;
  }
  std::size_t WholeWriteSize() const override { return piece_; }

 private:
  int fd_;
  bool owned_;
  std::size_t piece_;
  bool rewindable_ = false;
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

std::unique_ptr<InputFile> OpenInputStream(const std::string& name, std::string& reason) {
  if (name == "-") return std::make_unique<PosixFile>(STDIN_FILENO, false);
  if (name.find('\0') != std::string::npos) {  // would name a different path
    reason = "Datei nicht gefunden";
    return nullptr;
  }
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    reason = "Datei kann nicht geöffnet werden: " + SystemError(errno);
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd);
}

}  // namespace tvl
