// A block of memory held back while all goes well. When an allocation fails in the middle of
// work, giving the block back makes room for what must still happen then: ending a batched
// update, the layout that follows, the error box. Libraries that have no way to report a failed
// allocation (Qt's layout, a C library that lays out text) then do not run out.
#pragma once

namespace tvl::MemoryReserve {

inline constexpr unsigned long long Size = 24ull << 20;

// Takes the block if it is not held already. False when it cannot be had now (try again later).
bool Take() noexcept;
// Gives the block back, if it is held.
void Release() noexcept;
bool Held() noexcept;

}  // namespace tvl::MemoryReserve
