// The system layer on Windows: wide (UTF-16) calls only; text crosses from UTF-8 here.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "tvl/System.h"
#include "tvl/TimePatterns.h"
#include "tvl/Utf.h"
#include "tvl/WindowsNames.h"

namespace tvl {

std::wstring Widen(std::string_view wtf8) {
  const std::u16string wide = Wtf8ToUtf16(wtf8);
  return {wide.begin(), wide.end()};
}

std::string Narrow(std::wstring_view wide) {
  return Utf16ToWtf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

// What the system says about an error, in one line of UTF-8.
std::string SystemCodeText(SystemCode code) {
  const auto error = static_cast<DWORD>(code);
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' ||
                              message.back() == L'.')) {
    message.pop_back();
  }
  return Narrow(message);
}

bool SystemCodeIsOutOfMemory(SystemCode code) {
  return code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY;
}

bool SystemCodeIsNoSuchFile(SystemCode code) {
  switch (static_cast<DWORD>(code)) {
    case 0:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return true;
    default: return false;
  }
}

namespace {

}  // namespace

bool WideName(const std::string& name, std::wstring& wide) {
  if (name.find('\0') != std::string::npos) return false;
  wide = Widen(name);
  if (wide.size() >= MAX_PATH && wide.rfind(L"\\\\", 0) != 0) {
    const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n > 0) {
      std::wstring full(n, L'\0');
      const DWORD got = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
      full.resize(got);
      wide = L"\\\\?\\" + full;
    }
  }
  return true;
}

std::optional<FileIdentity> HandleIdentity(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

namespace {

// An open handle; closed on every path. owned: false for standard input, which stays open.
class WindowsFile : public InputFile {
 public:
  explicit WindowsFile(HANDLE handle, bool owned = true) : handle_(handle), owned_(owned) {}
  ~WindowsFile() override {
    if (owned_) ::CloseHandle(handle_);
  }
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;

  std::ptrdiff_t Read(void* buffer, std::size_t n) override {
    DWORD got = 0;
    if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) {
      error_ = ERROR_INVALID_HANDLE;
      return -1;
    }
    if (!::ReadFile(handle_, buffer, static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30)), &got, nullptr)) {
      error_ = ::GetLastError();
      if (error_ == ERROR_BROKEN_PIPE) return 0;  // the writer closed its end: the end of input
      return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
  }
  SystemCode ReadErrorCode() const override { return static_cast<SystemCode>(error_); }
  std::optional<FileIdentity> Identity() const override {
    if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) return std::nullopt;
    return HandleIdentity(handle_);
  }

 private:
  HANDLE handle_;
  bool owned_;
  DWORD error_ = 0;
};

// What an error from looking up or opening a file says of the file.
FileError FileErrorOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return FileError::NotFound;
    case ERROR_ACCESS_DENIED: return FileError::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return FileError::InUse;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return FileError::OutOfMemory;
    default: return FileError::Other;
  }
}

// Owns handle from here on: closed when no file can be made of it.
std::unique_ptr<WindowsFile> FileOf(HANDLE handle, bool owned = true) {
  try {
    return std::make_unique<WindowsFile>(handle, owned);
  } catch (...) {
    if (owned) ::CloseHandle(handle);
    throw;
  }
}

class WindowsFileSystem : public FileSystem {
 public:
  FileError LookUp(const std::string& name, SystemCode& code) const override {
    code = 0;
    std::wstring wide;
    const DWORD attributes =
        WideName(name, wide) ? ::GetFileAttributesW(wide.c_str()) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      code = static_cast<SystemCode>(::GetLastError());
      // Whatever else made the look-up fail, the name does not name an existing file.
      const FileError error = FileErrorOf(static_cast<DWORD>(code));
      return error == FileError::AccessDenied || error == FileError::OutOfMemory ? error : FileError::NotFound;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileError::Directory;
    return FileError::None;
  }

  // Share mode 0 keeps the file to itself: the open fails while anyone has the file open, and no
  // one can open it while it is open here. ReadShared allows other readers that share reading.
  // Only a file on a disk is read: the console, NUL, pipes and devices are refused at once.
  std::unique_ptr<InputFile> Open(const std::string& name, FileSharing sharing, FileError& status,
                                  SystemCode& code) const override {
    code = 0;
    std::wstring wide;
    if (!WideName(name, wide)) {
      status = FileError::NotFound;
      code = ERROR_INVALID_NAME;
      return nullptr;
    }
    const DWORD share = sharing == FileSharing::ReadShared ? FILE_SHARE_READ : 0;
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      code = static_cast<SystemCode>(error);
      status = FileErrorOf(error);
      return nullptr;
    }
    auto file = FileOf(handle);
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
      status = FileError::NotRegularFile;
      return nullptr;
    }
    status = FileError::None;
    return file;
  }
};

std::wstring LocaleText(LCTYPE type) {
  wchar_t buffer[128];
  const int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, 128);
  return n > 1 ? std::wstring(buffer, static_cast<std::size_t>(n - 1)) : std::wstring();
}

}  // namespace

const FileSystem& SystemFileSystem() {
  static const WindowsFileSystem system;
  return system;
}

std::optional<char32_t> RegionalTimeSeparator() {
  // The user's short time format ("HH:mm", "H.mm"); without one, the time separator itself.
  const std::wstring pattern = LocaleText(LOCALE_SSHORTTIME);
  if (!pattern.empty()) {
    return TimeSeparatorOfPattern(
        std::u16string_view(reinterpret_cast<const char16_t*>(pattern.data()), pattern.size()));
  }
  const std::wstring separator = LocaleText(LOCALE_STIME);
  std::u16string hoursAndMinutes = u"H";
  hoursAndMinutes.append(separator.begin(), separator.end());
  hoursAndMinutes += u"m";
  return TimeSeparatorOfPattern(hoursAndMinutes);
}

int SystemAnsiCodePage() { return static_cast<int>(::GetACP()); }

std::string CharacterLocaleName() { return {}; }  // Windows has its ANSI code page

namespace {

// MultiByteToWideChar for one code page, refusing what the code page does not define.
class WindowsDecoder : public SystemDecoder {
 public:
  explicit WindowsDecoder(UINT codePage) : codePage_(codePage) {}
  std::optional<char16_t> DecodeOne(std::string_view bytes) override {
    wchar_t units[4];
    const int n = ::MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, bytes.data(),
                                        static_cast<int>(bytes.size()), units, 4);
    if (n != 1) return std::nullopt;
    return static_cast<char16_t>(units[0]);
  }

 private:
  UINT codePage_;
};

}  // namespace

std::unique_ptr<SystemDecoder> OpenSystemDecoder(int codePage) {
  if (codePage <= 0 || !::IsValidCodePage(static_cast<UINT>(codePage))) return nullptr;
  return std::make_unique<WindowsDecoder>(static_cast<UINT>(codePage));
}

std::optional<FileIdentity> IdentifyFile(const std::string& name) {
  std::wstring wide;
  if (!WideName(name, wide)) return std::nullopt;
  // No access asked: only the file's information is read, whoever holds it open and however.
  const HANDLE handle = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileIdentity> identity = HandleIdentity(handle);
  ::CloseHandle(handle);
  return identity;
}

std::unique_ptr<InputFile> OpenInputStream(const std::string& name, SystemCode& code) {
  if (name == "-") {
    // Standard input that is closed, or a folder, gives no list. (The standard information, unlike
    // the by-handle information, is there also for a handle that Wine made of a Unix descriptor.)
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    FILE_STANDARD_INFO info{};
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
      code = ERROR_INVALID_HANDLE;
      return nullptr;
    }
    if (::GetFileType(input) == FILE_TYPE_DISK &&
        ::GetFileInformationByHandleEx(input, FileStandardInfo, &info, sizeof info) && info.Directory) {
      code = ERROR_DIRECTORY;  // "the directory name is invalid": no list
      return nullptr;
    }
    return FileOf(input, false);
  }
  std::wstring wide;
  const HANDLE handle =
      WideName(name, wide) ? ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                           : (::SetLastError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE);
  if (handle == INVALID_HANDLE_VALUE) {
    code = static_cast<SystemCode>(::GetLastError());
    return nullptr;
  }
  return FileOf(handle);
}

}  // namespace tvl
