// Start-up of the Windows viewer: the common controls, the one window, the message loop. The
// command line is not read.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>

#include "LogView.h"
#include "resources/resource.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);
  if (!tvl::TFormLog::RegisterWindowClass(instance)) return 1;
  std::unique_ptr<tvl::TFormLog> form = tvl::TFormLog::Create(instance);
  if (form == nullptr) return 1;
  tvl::FormLog = form.get();
  ::ShowWindow(form->Handle, show);
  ::UpdateWindow(form->Handle);
  const HACCEL accelerators = ::LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    const HWND window = tvl::FormLog != nullptr ? tvl::FormLog->Handle : nullptr;
    if (window != nullptr && ::TranslateAcceleratorW(window, accelerators, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}
