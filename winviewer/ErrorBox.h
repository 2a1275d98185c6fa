// The error box of the Windows viewer: how a failure that reaches a window's message handling is
// shown to the user, whichever window it reached.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "tvl/InterfaceTexts.h"

namespace tvl {

// The application title: the task bar text and the caption of every message box.
inline constexpr const wchar_t* ApplicationTitle = L"" TVL_TITLE;

// Shows the failure being handled (call from a catch block) in an error box over owner: error
// icon, the application title as caption, the failure's message as text. Never throws. When memory
// has run out so far that an ordinary box cannot be made, the system's low-memory box (hand icon,
// system modal) shows the message; a program without a console has nowhere else to say it.
void HandleException(HWND owner) noexcept;

}  // namespace tvl
