// Loaded with LD_PRELOAD into a program under test: calloc of exactly one entry table
// (MaxLogEntries entries of 520 bytes) fails, as it does when the address space is nearly full.
// Every other calloc goes to the C library.
#include <cstddef>

#include "tvl/Data.h"

extern "C" void* __libc_calloc(std::size_t n, std::size_t size);

extern "C" void* calloc(std::size_t n, std::size_t size) noexcept {
  if (n == static_cast<std::size_t>(tvl::MaxLogEntries) && size == sizeof(tvl::TLogEntry)) return nullptr;
  return __libc_calloc(n, size);
}
