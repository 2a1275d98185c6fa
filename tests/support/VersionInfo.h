// Reads back the version information of a Windows program, as the file's properties show it.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tvl/Version.h"

namespace tvl::testing {

// The version information that both Windows programs carry: file and product version as the
// project states it (a fourth field of 0), a pre-release application for 32-bit Windows, German
// with code page 1252, and the text fields.
inline void ExpectVersionInformation(const std::wstring& exe,
                                     std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> texts) {
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u) << ::GetLastError();
  std::vector<char> info(size);
  ASSERT_TRUE(::GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // The version numbers as the project states them (high and low word of each half).
  constexpr DWORD ms = (DWORD{TVL_VERSION_MAJOR} << 16) | TVL_VERSION_MINOR;
  constexpr DWORD ls = (DWORD{TVL_VERSION_PATCH} << 16) | TVL_VERSION_TWEAK;
  EXPECT_EQ(fixed->dwFileVersionMS, ms);
  EXPECT_EQ(fixed->dwFileVersionLS, ls);
  EXPECT_EQ(fixed->dwProductVersionMS, ms);
  EXPECT_EQ(fixed->dwProductVersionLS, ls);
  EXPECT_EQ(fixed->dwFileFlags & VS_FF_PRERELEASE, static_cast<DWORD>(VS_FF_PRERELEASE));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  WORD* translation = nullptr;
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
  EXPECT_EQ(translation[0], 0x0407);
  EXPECT_EQ(translation[1], 1252);
  for (const auto& [name, value] : texts) {
    wchar_t* text = nullptr;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040704E4\\") + name;
    ASSERT_TRUE(::VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length)) << name;
    EXPECT_STREQ(text, value);
  }
}

// The manifest a program file carries (resource 1 of RT_MANIFEST); empty where it has none.
inline std::string ManifestText(const std::wstring& exe) {
  const HMODULE module = ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return {};
  const HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  std::string text;
  if (resource != nullptr) {
    text.assign(static_cast<const char*>(::LockResource(::LoadResource(module, resource))),
                ::SizeofResource(module, resource));
  }
  ::FreeLibrary(module);
  return text;
}

// The program's manifest names the Windows versions it was made for (7, 8, 8.1, and 10 and 11),
// so that the system does not treat it as a program for older ones.
inline void ExpectSupportedWindows(const std::wstring& exe) {
  const std::string manifest = ManifestText(exe);
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find("<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">"), std::string::npos);
  for (const char* id : {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                         "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
    EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + id + "\"/>"), std::string::npos) << id;
  }
}

}  // namespace tvl::testing
