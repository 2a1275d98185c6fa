#include "MemoryReserve.h"

#include <cstdlib>

namespace tvl::MemoryReserve {
namespace {

// Address space is what runs out under a limit; the pages are never touched, so the block costs
// no physical memory.
void* volatile block = nullptr;

}  // namespace

bool Take() noexcept {
  if (block == nullptr) block = std::malloc(static_cast<std::size_t>(Size));
  return block != nullptr;
}

void Release() noexcept {
  std::free(block);
  block = nullptr;
}

bool Held() noexcept { return block != nullptr; }

}  // namespace tvl::MemoryReserve
