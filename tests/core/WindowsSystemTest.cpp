// Loading on Windows: no sharing both ways, devices refused at once, names beyond ASCII and
// beyond MAX_PATH, and the user's time separator.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "LoaderFixture.h"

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
    LoadStatus status;
    std::string reason;
    const auto file = SystemFileSystem().Open(path, FileSharing::None, status, reason);
    ASSERT_NE(file, nullptr) << reason;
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
    LoadStatus status;
    std::string reason;
    const auto viewer = SystemFileSystem().Open(path, FileSharing::None, status, reason);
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

// Run with LC_ALL naming a user locale (Wine takes the user's locale from it) and
// TVL_EXPECT_TIME_SEPARATOR the separator that locale's short time format has.
TEST(RegionalTest, SeparatorOfTheUsersLocale) {
  const char* expected = std::getenv("TVL_EXPECT_TIME_SEPARATOR");
  if (expected == nullptr || expected[0] == '\0') GTEST_SKIP() << "no user locale given";
  EXPECT_EQ(RegionalTimeSeparator(), expected[0]);
}

}  // namespace
}  // namespace tvl
