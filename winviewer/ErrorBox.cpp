#include "ErrorBox.h"

#include <cstddef>
#include <string>

#include "tvl/FailureMessage.h"
#include "tvl/Messages.h"
#include "tvl/Utf.h"
#include "tvl/WindowsNames.h"

namespace tvl {
namespace {

// The system's low-memory box: hand icon, system modal. The system shows such a box even when
// little memory is left, as long as its text is short; the text is made here without allocating.
void ShowLowMemoryBox(HWND owner, const char* message) noexcept {
  static bool showing = false;  // a failure while it is up is not shown in a second one
  if (showing) return;
  wchar_t text[256];
  if (::MultiByteToWideChar(CP_UTF8, 0, message, -1, text, 256) <= 0) {
    // The words for memory that ran out are plain ASCII: each byte is its character.
    std::size_t n = 0;
    for (const char c : OutOfMemoryText) text[n++] = static_cast<wchar_t>(c);
    text[n] = L'\0';
  }
  showing = true;
  if (::MessageBoxW(owner, text, ApplicationTitle, MB_OK | MB_ICONHAND | MB_SYSTEMMODAL) == 0) {
    failure_detail::WriteToStderr(message);
  }
  showing = false;
}

}  // namespace

void HandleException(HWND owner) noexcept {
  ReportCurrentFailure(
      [owner](const char* message) {
        const std::u16string text = Utf8ToUtf16(message);
        return ::MessageBoxW(owner, Wide(text), ApplicationTitle, MB_OK | MB_ICONERROR) != 0;
      },
      [owner](const char* message) noexcept {
        // A program without a console has no stderr a person could read.
        if (CurrentFailureIsOutOfMemory()) {
          ShowLowMemoryBox(owner, message);
        } else {
          failure_detail::WriteToStderr(message);
        }
      });
}

}  // namespace tvl
