#include "tvl/FailureMessage.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "tvl/Messages.h"

namespace tvl {

const char* CurrentFailureMessage() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return OutOfMemoryText.data();  // a literal: its NUL follows
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return UnknownFailureText.data();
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

namespace failure_detail {
namespace {

bool showing = false;  // a failure while a box is up goes to stderr, not into a second box

bool GenerousBlockCanBeHad() noexcept {
  constexpr std::size_t Headroom = 16u << 20;
  void* volatile block = std::malloc(Headroom);  // volatile: the probe must really allocate
  if (block == nullptr) return false;
  std::free(block);
  return true;
}

}  // namespace

bool (*RoomForAMessageBox)() noexcept = &GenerousBlockCanBeHad;

bool BoxMayBeShown() noexcept {
  if (showing || (CurrentFailureIsOutOfMemory() && !RoomForAMessageBox())) return false;
  showing = true;
  return true;
}

void BoxDone() noexcept { showing = false; }

void WriteToStderr(const char* message) noexcept {
  std::fputs("tvlview: ", stderr);
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
}

}  // namespace failure_detail

}  // namespace tvl
