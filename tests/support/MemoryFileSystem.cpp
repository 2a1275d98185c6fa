/*
 * Serves byte spans from a map of names through the file interface that loaders use. Open looks
 * the name up, then weighs the requested sharing against counters in the map entry; a reader
 * raises its counter when made and lowers it when destroyed, so a refusal lasts as long as the
 * conflicting reader lives. Readers keep a reference into the map, so this object must outlive
 * them.
 */
#include "MemoryFileSystem.h"

#include <algorithm>
#include <cstring>

namespace tvl::testing {
namespace {

// One open file of a MemoryFileSystem; it gives its share of the file back when it goes.
class MemoryFile : public InputFile {
 public:
  MemoryFile(const MemoryFileSystem::Entry& entry, FileSharing sharing) : entry_(entry), sharing_(sharing) {
    if (sharing_ == FileSharing::None) {
      entry_.exclusiveOpen = true;
    } else {
      ++entry_.sharedOpens;
    }
  }
  ~MemoryFile() override {
    if (sharing_ == FileSharing::None) {
      entry_.exclusiveOpen = false;
    } else {
      --entry_.sharedOpens;
    }
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  std::ptrdiff_t Read(void* buffer, std::size_t n) override {
    // at_ stays within the size, so the subtraction cannot wrap; 10 bytes read 4 at a time give 4,
    // 4, 2, then 0 at the end.
    const std::size_t count = std::min(n, entry_.bytes.size() - at_);
    if (count > 0) std::memcpy(buffer, entry_.bytes.data() + at_, count);
    at_ += count;
    return static_cast<std::ptrdiff_t>(count);
  }
  SystemCode ReadErrorCode() const override { return 0; }

 private:
  const MemoryFileSystem::Entry& entry_;
  FileSharing sharing_;
  std::size_t at_ = 0;
};

}  // namespace

void MemoryFileSystem::Add(const std::string& name, std::span<const std::uint8_t> bytes) {
  // Replacing a name also resets its open counters, so no reader may have it open.
  entries_[name] = Entry{bytes};
}

void MemoryFileSystem::AddDirectory(const std::string& name) { entries_[name] = Entry{{}, true}; }

FileError MemoryFileSystem::LookUp(const std::string& name, SystemCode& code) const {
  code = 0;
  const auto it = entries_.find(name);
  if (it == entries_.end()) return FileError::NotFound;
  if (it->second.directory) return FileError::Directory;
  return FileError::None;
}

std::unique_ptr<InputFile> MemoryFileSystem::Open(const std::string& name, FileSharing sharing, FileError& error,
                                                  SystemCode& code) const {
  error = LookUp(name, code);
  if (error != FileError::None) return nullptr;
  const Entry& entry = entries_.find(name)->second;
  // Shared readers coexist; an exclusive one needs the file to itself.
  const bool refused = entry.exclusiveOpen || (sharing == FileSharing::None && entry.sharedOpens > 0);
  if (refused) {
    error = FileError::InUse;
    return nullptr;
  }
  return std::make_unique<MemoryFile>(entry, sharing);
}

}  // namespace tvl::testing
