// The message that both viewers show for a failure that escapes an event handler.
#pragma once

namespace tvl {

// The message of the exception being handled, in UTF-8: the exception's own text, or a fixed
// German one for running out of memory and for failures without a text. Allocates nothing.
// REQUIRES: called inside a catch block.
const char* CurrentFailureMessage() noexcept;

// Whether the exception being handled says that memory ran out. REQUIRES: inside a catch block.
bool CurrentFailureIsOutOfMemory() noexcept;

// Whether there is room to lay out and show a message box. A box that runs out of memory half-way
// cannot always report it: the failure may pass through C libraries that lay out its text, and
// that ends the program. So after a failed allocation a viewer shows its box only when a generous
// block can still be had, and writes the message to stderr otherwise.
bool RoomForAMessageBox() noexcept;

}  // namespace tvl
