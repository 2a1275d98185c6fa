/*
 * Turns the exception being handled into a text or a yes/no by rethrowing it, so these calls
 * belong inside a catch block: with no exception active, the bare throw ends the program.
 */
#include "tvl/FailureMessage.h"

#include <cstdlib>
#include <exception>
#include <new>

namespace tvl {

const char* CurrentFailureMessage() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "Zu wenig Arbeitsspeicher";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unbekannter Fehler";
  }
}

bool CurrentFailureIsOutOfMemory() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

bool RoomForAMessageBox() noexcept {
  // 16 MiB, given back at once, so success is only a hint.
  constexpr std::size_t Headroom = 16u << 20;
  void* volatile block = std::malloc(Headroom);  // volatile: the probe must really allocate
  if (block == nullptr) return false;
  std::free(block);
  return true;
}

}  // namespace tvl
