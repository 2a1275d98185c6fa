// The message that both viewers show for a failure that escapes an event handler.
#pragma once

namespace tvl {

// The message of the exception being handled, in UTF-8: the exception's own text, or a fixed
// German one for running out of memory and for failures without a text. Allocates nothing.
// REQUIRES: called inside a catch block.
const char* CurrentFailureMessage() noexcept;

// Whether the exception being handled says that memory ran out. REQUIRES: inside a catch block.
bool CurrentFailureIsOutOfMemory() noexcept;

// Reports the failure being handled, as both viewers do: showBox(message) shows the error box and
// returns whether it could. When it cannot (it returns false or throws), when memory has run out
// and no generous block can be had any more, or while another box is up, lastResort(message)
// says it as it can (it must not throw); without one, the message goes to stderr as
// "tvlview: message". Never throws. REQUIRES: called inside a catch block.
template <typename ShowBox, typename LastResort>
void ReportCurrentFailure(ShowBox&& showBox, LastResort&& lastResort) noexcept;
template <typename ShowBox>
void ReportCurrentFailure(ShowBox&& showBox) noexcept;

// The parts of ReportCurrentFailure that do not depend on the box.
namespace failure_detail {
// Whether a box may be tried now; then the caller must call BoxDone afterwards. A box that runs out
// of memory half-way cannot always report it: the failure may pass through C libraries that lay
// out its text, and that ends the program. So after a failed allocation the box is tried only when
// a generous block can still be had.
bool BoxMayBeShown() noexcept;
void BoxDone() noexcept;
void WriteToStderr(const char* message) noexcept;
// Whether a generous block can still be had. Tests put another answer in its place.
extern bool (*RoomForAMessageBox)() noexcept;
}  // namespace failure_detail

template <typename ShowBox, typename LastResort>
void ReportCurrentFailure(ShowBox&& showBox, LastResort&& lastResort) noexcept {
  const char* message = CurrentFailureMessage();
  if (failure_detail::BoxMayBeShown()) {
    bool shown = false;
    try {
      shown = showBox(message);
    } catch (...) {
      shown = false;
    }
    failure_detail::BoxDone();
    if (shown) return;
  }
  lastResort(message);
}

template <typename ShowBox>
void ReportCurrentFailure(ShowBox&& showBox) noexcept {
  ReportCurrentFailure(showBox, [](const char* message) noexcept { failure_detail::WriteToStderr(message); });
}

}  // namespace tvl
