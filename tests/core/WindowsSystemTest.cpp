// Loading on Windows: no sharing both ways, devices refused at once, names beyond ASCII and
// beyond MAX_PATH, and the user's time separator.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LoaderFixture.h"
#include "VersionInfo.h"

namespace tvl {
namespace {

std::wstring Wide(const std::string& utf8) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

// Writes a new file through the wide interface (the narrow one takes the ANSI code page).
void WriteWide(const std::wstring& path, const Bytes& bytes) {
  const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << ::GetLastError();
  DWORD wrote = 0;
  EXPECT_TRUE(::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr));
  ::CloseHandle(h);
}

// A handle that another program holds on a file.
class Holder {
 public:
  Holder(const std::string& path, DWORD share)
      : handle_(::CreateFileW(Wide(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~Holder() {
    if (ok()) ::CloseHandle(handle_);
  }
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST_F(LoaderTest, NoSharingBothWays) {
  const std::string path = dir.Write("log.TVL", Wrap(BuildContent(SomeEntries(2))));
  {
    // A load of a file that another program holds open fails with the header cleared.
    Holder other(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(other.ok());
    const LoadOutcome out = Load(path);
    EXPECT_EQ(out.status, LoadStatus::InUse) << out.reason;
    EXPECT_TRUE(out.storeChanged);
    EXPECT_EQ(header.EntryCount, 0);
  }
  {
    // While a load holds the file, no other open succeeds, whatever it shares.
    FileError error;
    SystemCode code = 0;
    const auto file = SystemFileSystem().Open(path, FileSharing::None, error, code);
    ASSERT_NE(file, nullptr) << code;
    Holder other(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    EXPECT_FALSE(other.ok());
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  EXPECT_TRUE(Load(path).ok());  // closed after the load: others can open it again
  Holder after(path, 0);
  EXPECT_TRUE(after.ok());
}

TEST_F(LoaderTest, SharedReadersOnlyRefuseAnExclusiveOpener) {
  const std::string path = dir.Write("log.TVL", Wrap(BuildContent(SomeEntries(2))));
  {
    Holder reader(path, FILE_SHARE_READ);
    ASSERT_TRUE(reader.ok());
    EXPECT_TRUE(ReadLogFile(path, header, table.data(), FileSharing::ReadShared).ok());
    EXPECT_EQ(Load(path).status, LoadStatus::InUse);
  }
  {
    FileError error;
    SystemCode code = 0;
    const auto viewer = SystemFileSystem().Open(path, FileSharing::None, error, code);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(ReadLogFile(path, header, table.data(), FileSharing::ReadShared).status, LoadStatus::InUse);
  }
}

TEST_F(LoaderTest, DevicesAndOtherNamesAreRefusedAtOnce) {
  ::CreateDirectoryW(Wide(dir.File("ordner.TVL")).c_str(), nullptr);
  const struct {
    std::string name;
    bool storeChanged;
  } cases[] = {
      {"NUL", true},  // looks like a file, but is no disk file: refused at the open
      {"CON", true},
      {"\\\\.\\NUL", false},
      {dir.File("fehlt.TVL"), false},
      {dir.File("ordner.TVL"), false},
      {std::string("log.TVL\0x", 9), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TLogHeader before = header;
    const LoadOutcome out = Load(c.name);
    EXPECT_FALSE(out.ok());
    EXPECT_NE(out.status, LoadStatus::Loaded);
    EXPECT_EQ(out.storeChanged, c.storeChanged) << out.reason;
    if (!c.storeChanged) {
      EXPECT_EQ(std::memcmp(&header, &before, sizeof header), 0);
    }
  }
}

TEST_F(LoaderTest, NamesBeyondAsciiAndBeyondMaxPathLoad) {
  const std::string mueller = dir.File("M\xC3\xBCller.TVL");  // UTF-8
  WriteWide(Wide(mueller), Wrap(BuildContent(SomeEntries(3))));
  const LoadOutcome out = Load(mueller);
  EXPECT_TRUE(out.ok()) << out.reason;
  EXPECT_EQ(header.EntryCount, 3);

  const std::filesystem::path folder = std::filesystem::absolute(std::filesystem::path(Wide(dir.path())));
  std::wstring deep = L"\\\\?\\" + std::filesystem::path(folder).make_preferred().wstring();
  std::string deepUtf8 = folder.string();  // ASCII
  for (int i = 0; i < 3; ++i) {
    const std::string part(100, static_cast<char>('a' + i));
    deep += L"\\" + Wide(part);
    deepUtf8 += "\\" + part;
    ASSERT_TRUE(::CreateDirectoryW(deep.c_str(), nullptr)) << ::GetLastError();
  }
  WriteWide(deep + L"\\lang.TVL", Wrap(BuildContent(SomeEntries(5))));
  const std::string name = deepUtf8 + "\\lang.TVL";
  ASSERT_GT(name.size(), static_cast<std::size_t>(MAX_PATH));
  const LoadOutcome longOut = Load(name);
  EXPECT_TRUE(longOut.ok()) << longOut.reason;
  EXPECT_EQ(header.EntryCount, 5);
}

// The folder of this test program.
std::wstring ProgramFolder() {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  const wchar_t* slash = std::wcsrchr(self, L'\\');
  return std::wstring(self, slash != nullptr ? static_cast<std::size_t>(slash - self) : 0);
}

struct Ran {
  std::string out, err;
  DWORD status = 99;
};

std::string ReadWholeFile(const std::wstring& path) {
  std::string text;
  const HANDLE h =
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return text;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  ::CloseHandle(h);
  return text;
}

// Runs a program with the command line given, its stdout and stderr going to files of folder.
Ran RunProgram(const std::wstring& commandLine, const std::wstring& folder) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const std::wstring outPath = folder + L"\\stdout.txt", errPath = folder + L"\\stderr.txt";
  const HANDLE out =
      ::CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  const HANDLE err =
      ::CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdOutput = out;
  start.hStdError = err;
  PROCESS_INFORMATION process{};
  std::wstring line = commandLine;
  Ran ran;
  if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process)) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::GetExitCodeProcess(process.hProcess, &ran.status);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
  }
  ::CloseHandle(out);
  ::CloseHandle(err);
  ran.out = ReadWholeFile(outPath);
  ran.err = ReadWholeFile(errPath);
  return ran;
}

std::wstring Dumper() { return L"\"" + ProgramFolder() + L"\\..\\dump\\tvldump.exe\""; }

// Windows allows a file name that is not valid UTF-16 (a lone surrogate). Such a name names that
// file and no other: had it been made valid on its way (U+FFFD in place of the surrogate), it
// would name the file beside it. Loading it, in-process and through tvldump.exe, must not reach
// that file.
TEST_F(LoaderTest, ANameWithALoneSurrogateNamesNoOtherFile) {
  const std::wstring folder = Wide(dir.path());
  WriteWide(folder + L"\\x\uFFFDy.TVL", Wrap(BuildContent(SomeEntries(3))));
  const std::string replaced = dir.path() + "\\x\xEF\xBF\xBDy.TVL";
  ASSERT_TRUE(Load(replaced).ok());
  const std::string lone = dir.path() + "\\x\xED\xA0\x80y.TVL";  // WTF-8 of U+D800
  const TLogHeader before = header;
  const LoadOutcome out = Load(lone);
  EXPECT_EQ(out.status, LoadStatus::NoSuchFile) << out.reason;
  EXPECT_EQ(std::memcmp(&header, &before, sizeof header), 0);

  const std::wstring name = folder + L"\\x" + wchar_t{0xD800} + L"y.TVL";
  const Ran ran = RunProgram(Dumper() + L" \"" + name + L"\"", folder);
  EXPECT_EQ(ran.status, 1u);
  EXPECT_NE(ran.err.find("\\x\\xed\\xa0\\x80y.TVL: Datei nicht gefunden"), std::string::npos) << ran.err;
}

// On Windows the program, not the shell, expands wildcards: as Windows programs do, in arguments
// that hold * or ? outside quotes, sorted by name; a pattern that matches nothing stays, and is
// reported missing. /? asks for the help.
TEST_F(LoaderTest, TvldumpExpandsWildcardsAsWindowsProgramsDo) {
  const std::wstring folder = Wide(dir.path());
  for (const char* name : {"c.TVL", "a.TVL", "B.TVL"}) {
    WriteWide(folder + L"\\" + Wide(name), Wrap(BuildContent({MakeEntry(lkDirCreated, name)})));
  }
  WriteWide(folder + L"\\d.txt", Wrap(BuildContent({MakeEntry(lkDirCreated, "d.txt")})));
  const std::string at = dir.path() + "\\";
  const auto tsv = [&at](const char* name) {
    std::string escaped;
    for (const char c : at) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return escaped + name + "\tVerzeichnis erstellt\t" + name + "\t\n";
  };
  const Ran all = RunProgram(Dumper() + L" " + folder + L"\\*.TVL", folder);
  EXPECT_EQ(all.status, 0u) << all.err;
  EXPECT_EQ(all.out, tsv("a.TVL") + tsv("B.TVL") + tsv("c.TVL"));
  const Ran one = RunProgram(Dumper() + L" " + folder + L"\\?.txt", folder);
  EXPECT_EQ(one.out, "Verzeichnis erstellt\td.txt\t\n");
  const struct {
    std::wstring argument;
    std::string missing;
  } missing[] = {
      {L"\"" + folder + L"\\*.TVL\"", "*.TVL"},  // quoted: a name, not a pattern
      {folder + L"\\nichts*.TVL", "nichts*.TVL"},
      {L"/x", "/x"},
  };
  for (const auto& m : missing) {
    SCOPED_TRACE(m.missing);
    const Ran ran = RunProgram(Dumper() + L" " + m.argument, folder);
    EXPECT_EQ(ran.status, 1u);
    EXPECT_EQ(ran.out, "");
    EXPECT_NE(ran.err.find(m.missing + ": Datei nicht gefunden"), std::string::npos) << ran.err;
  }
  const Ran help = RunProgram(Dumper() + L" /?", folder);
  EXPECT_EQ(help.status, 0u);
  EXPECT_EQ(help.out.rfind("Aufruf: tvldump", 0), 0u) << help.out;
}

// tvldump.exe carries version information like the viewer's, and a manifest for long paths.
TEST(DumpResources, VersionInformationAndManifest) {
  const std::wstring exe = ProgramFolder() + L"\\..\\dump\\tvldump.exe";
  testing::ExpectVersionInformation(exe, {{L"FileDescription", L"Tarvok Install Protokoll-Ausgabe"},
                                          {L"FileVersion", L"" TVL_VERSION},
                                          {L"ProductVersion", L"" TVL_VERSION_SHORT},
                                          {L"ProductName", L"Tarvok Install Protokollbetrachter"},
                                          {L"InternalName", L"tvldump"},
                                          {L"OriginalFilename", L"tvldump.exe"},
                                          {L"LegalCopyright", L"\u00A9 2026 Die Entwickler von tvlview"}});
  testing::ExpectSupportedWindows(exe);
  const std::string text = testing::ManifestText(exe);
  EXPECT_NE(text.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true<"),
            std::string::npos);
}

// Run with LC_ALL naming a user locale (Wine takes the user's locale from it) and
// TVL_EXPECT_TIME_SEPARATOR the separator that locale's short time format has.
TEST(RegionalTest, SeparatorOfTheUsersLocale) {
  const char* expected = std::getenv("TVL_EXPECT_TIME_SEPARATOR");
  if (expected == nullptr || expected[0] == '\0') GTEST_SKIP() << "no user locale given";
  EXPECT_EQ(RegionalTimeSeparator(), std::optional<char32_t>(static_cast<unsigned char>(expected[0])));
}

}  // namespace
}  // namespace tvl
