// tvldump's console on Windows: the command line split as Windows programs split it, wildcards
// expanded by the program, standard streams and output files as handles; wide calls only.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Console.h"
#include "tvl/CommandLine.h"
#include "tvl/Utf.h"
#include "tvl/WindowsNames.h"

namespace tvl {
namespace {

HANDLE StreamHandle(StandardStream stream) {
  return ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

std::vector<ProgramArgument> ProgramArguments(int, char**) {
  const wchar_t* line = ::GetCommandLineW();
  std::vector<ProgramArgument> args;
  for (const CommandLineArgument& arg : SplitCommandLine(reinterpret_cast<const char16_t*>(line))) {
    const bool wildcards = arg.text.find_first_of(u"*?") != std::u16string::npos;
    args.push_back({Utf16ToWtf8(arg.text), !args.empty() && !arg.quoted && wildcards});
  }
  return args;
}

std::vector<std::string> FilesMatching(const std::string& pattern) {
  // The folder as the pattern writes it: up to its last separator (or the drive's colon).
  const std::size_t end = pattern.find_last_of("\\/:");
  const std::string folder = end == std::string::npos ? std::string() : pattern.substr(0, end + 1);
  std::wstring wide;
  if (!WideName(pattern, wide)) return {};
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      ::FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return {};
  std::vector<std::wstring> names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
  });
  std::vector<std::string> files;
  for (const std::wstring& name : names) files.push_back(folder + Narrow(name));
  return files;
}

// The streams are written with WriteFile: no translation, no signal; a closed one has no handle,
// which no file opened later takes.
bool PrepareStandardStreams() { return true; }

namespace {

// Writes all of bytes to handle: a console gets the text, anything else the bytes unchanged.
StreamError WriteHandle(HANDLE handle, std::string_view utf8) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return {true, false, ERROR_INVALID_HANDLE};
  DWORD mode = 0;
  if (::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode)) {
    // A console shows text, not bytes.
    const std::wstring text = Widen(utf8);
    std::size_t done = 0;
    while (done < text.size()) {
      DWORD wrote = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
      if (!::WriteConsoleW(handle, text.data() + done, chunk, &wrote, nullptr)) {
        return {true, false, static_cast<SystemCode>(::GetLastError())};
      }
      done += wrote;
    }
    return {};
  }
  std::size_t done = 0;
  while (done < utf8.size()) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(utf8.size() - done, 1u << 20));
    if (!::WriteFile(handle, utf8.data() + done, chunk, &wrote, nullptr)) {
      const DWORD error = ::GetLastError();
      // The reader went away: Wine reports a closed Unix pipe as "not connected".
      const bool gone =
          error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED;
      // A file on a disk is cut back to where this write began, so that it never ends in part of
      // a line.
      if (done > 0 && ::GetFileType(handle) == FILE_TYPE_DISK) {
        LARGE_INTEGER back{};
        back.QuadPart = -static_cast<LONGLONG>(done);
        if (::SetFilePointerEx(handle, back, nullptr, FILE_CURRENT)) ::SetEndOfFile(handle);
      }
      return {true, gone, static_cast<SystemCode>(error)};
    }
    done += wrote;
  }
  return {};
}

class WindowsOutput : public OutputStream {
 public:
  // owned: the handle is closed with the stream.
  WindowsOutput(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {
    // A pipe is given no more than a Unix pipe takes whole; a file, a console or a device takes
    // each write whole.
    pipe_ = handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_PIPE;
  }
  ~WindowsOutput() override {
    if (owned_) ::CloseHandle(handle_);
  }
  WindowsOutput(const WindowsOutput&) = delete;
  WindowsOutput& operator=(const WindowsOutput&) = delete;

  StreamError Write(std::string_view bytes) override { return WriteHandle(handle_, bytes); }
  std::size_t WholeWriteSize() const override { return pipe_ ? 4096 : std::size_t{1} << 16; }
  std::optional<FileIdentity> Identity() const override { return identity_; }
  HANDLE Handle() const { return handle_; }

 private:
  HANDLE handle_;
  bool owned_;
  bool pipe_ = false;
  std::optional<FileIdentity> identity_ =
      handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE ? HandleIdentity(handle_) : std::nullopt;
};

}  // namespace

StreamError WriteStandardStream(StandardStream stream, std::string_view utf8) {
  return WriteHandle(StreamHandle(stream), utf8);
}

std::unique_ptr<OutputStream> OpenStandardStream(StandardStream stream) {
  return std::make_unique<WindowsOutput>(StreamHandle(stream), false);
}

namespace {

// A file opened for output, not yet emptied; removed again if it was made here and never taken.
// The output it becomes is made with it, so that taking it allocates nothing.
class WindowsPreparedOutput : public PreparedOutput {
 public:
  WindowsPreparedOutput(std::unique_ptr<WindowsOutput> out, std::wstring createdName)
      : out_(std::move(out)), createdName_(std::move(createdName)) {}
  ~WindowsPreparedOutput() override {
    if (out_ == nullptr) return;
    out_.reset();  // closed before it is removed: Windows removes no open file
    if (!createdName_.empty()) ::DeleteFileW(createdName_.c_str());
  }
  WindowsPreparedOutput(const WindowsPreparedOutput&) = delete;
  WindowsPreparedOutput& operator=(const WindowsPreparedOutput&) = delete;

  const OutputStream& Output() const override { return *out_; }
  bool Created() const override { return !createdName_.empty(); }

  bool RemoveIfCreated() override {
    if (createdName_.empty()) return false;
    out_.reset();
    const bool removed = ::DeleteFileW(createdName_.c_str()) != 0;
    createdName_.clear();
    return removed;
  }

  std::unique_ptr<OutputStream> Take(SystemCode& code) noexcept override {
    // Only a file on a disk is emptied; a device takes what comes.
    if (::GetFileType(out_->Handle()) == FILE_TYPE_DISK) {
      LARGE_INTEGER start{};
      if (!::SetFilePointerEx(out_->Handle(), start, nullptr, FILE_BEGIN) || !::SetEndOfFile(out_->Handle())) {
        code = static_cast<SystemCode>(::GetLastError());
        return nullptr;
      }
    }
    return std::move(out_);
  }

 private:
  std::unique_ptr<WindowsOutput> out_;  // null once taken
  std::wstring createdName_;            // empty: the file was there before
};

}  // namespace

std::unique_ptr<PreparedOutput> PrepareOutputFile(const std::string& name, SystemCode& code) {
  std::wstring wide;
  if (!WideName(name, wide)) {
    code = ERROR_INVALID_NAME;
    return nullptr;
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Made here (and so to be removed again if never taken), or there before.
    std::wstring created = wide;
    // Written, and its identity read.
    constexpr DWORD access = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
    HANDLE handle =
        ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) {
      created.clear();
      handle = ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
      if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_NOT_FOUND) continue;
    }
    if (handle == INVALID_HANDLE_VALUE) {
      code = static_cast<SystemCode>(::GetLastError());
      return nullptr;
    }
    std::unique_ptr<WindowsOutput> out;
    try {
      out = std::make_unique<WindowsOutput>(handle, true);
      return std::make_unique<WindowsPreparedOutput>(std::move(out), created);
    } catch (...) {
      if (out == nullptr) ::CloseHandle(handle);
      out.reset();
      if (!created.empty()) ::DeleteFileW(created.c_str());
      throw;
    }
  }
  code = ERROR_FILE_NOT_FOUND;
  return nullptr;
}

}  // namespace tvl
