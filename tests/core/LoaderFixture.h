// The loader tests' fixture: a store pre-filled with an earlier log's bytes, and helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LogWriter.h"
#include "tvl/LogReader.h"

namespace tvl {

using testing::BuildContent;
using testing::Bytes;
using testing::MakeEntry;
using testing::TempDir;
using testing::Wrap;

inline std::vector<TLogEntry> SomeEntries(int n, int seed = 0) {
  std::vector<TLogEntry> v;
  for (int i = 0; i < n; ++i) {
    v.push_back(MakeEntry(lkFileCreated, "C:\\Programme\\Datei" + std::to_string(seed * 10000 + i) + ".dll",
                          static_cast<std::uint32_t>(i), "rest"));
  }
  return v;
}

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&header, 0x5A, sizeof header);
    std::memset(table.data(), 0xA5, table.size() * sizeof(TLogEntry));  // an earlier log's bytes
  }

  LoadOutcome LoadBytes(const Bytes& file) { return Load(dir.Write("log.TVL", file)); }
  LoadOutcome Load(const std::string& path) { return ReadLogFile(path, header, table.data()); }

  // The first n content bytes arrived; the rest of the header and of the shown slots is zero.
  void ExpectDelivered(const Bytes& content, std::size_t n) {
    const auto* h = reinterpret_cast<const std::uint8_t*>(&header);
    const auto* t = reinterpret_cast<const std::uint8_t*>(table.data());
    const std::size_t shownEnd =
        sizeof header + static_cast<std::size_t>(ClampEntryCount(header.EntryCount)) * sizeof(TLogEntry);
    for (std::size_t i = 0; i < shownEnd; ++i) {
      const std::uint8_t got = i < sizeof header ? h[i] : t[i - sizeof header];
      const std::uint8_t want = i < n ? content.at(i) : 0;
      ASSERT_EQ(got, want) << "content byte " << i;
    }
  }

  TempDir dir;
  TLogHeader header{};
  std::vector<TLogEntry> table = std::vector<TLogEntry>(MaxLogEntries);
};

}  // namespace tvl
