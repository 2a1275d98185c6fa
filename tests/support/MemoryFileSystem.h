// Files held in memory, for tests and fuzzing: a stand-in for the system's files (System.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "tvl/System.h"

namespace tvl::testing {

// A name serves the bytes added under it. Opening follows the system's sharing rules among the
// files open from this object.
class MemoryFileSystem : public FileSystem {
 public:
  // The bytes must outlive every load that reads them.
  void Add(const std::string& name, std::span<const std::uint8_t> bytes);
  // A name that looks up as a directory.
  void AddDirectory(const std::string& name);

  FileError LookUp(const std::string& name, SystemCode& code) const override;
  std::unique_ptr<InputFile> Open(const std::string& name, FileSharing sharing, FileError& error,
                                  SystemCode& code) const override;

  struct Entry {
    std::span<const std::uint8_t> bytes;
    bool directory = false;
    mutable int sharedOpens = 0;
    mutable bool exclusiveOpen = false;
  };

 private:
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace tvl::testing
