// tvlwinprobe: looks at the viewer's window from another process, for the real-window checks
// under Wine. Each argument is one command, run in order:
//   state       one line of names and values: the list's client size, its scroll bars, the
//               column widths, the header's place on the screen and height, the window's place and
//               size, the size the system gives a new window whose size it chooses ("default"),
//               and the number of rows
//   list        one line: the list's rectangle on the screen (left top width height), where on
//               the screen its vertical scroll bar is or would be (left width), and where its
//               horizontal one is or would be (top height)
//   invalidate  has the list paint all of itself anew
//   repaint     has the list draw all of itself anew now, its header, frame and scroll bars too
//   widen C N   makes column C N pixels wider, as dragging its divider does
//   scroll N    scrolls the list N pixels to the right
//   min | max | restore   minimises, maximises or restores the window (and returns when it has)
//   idle        waits, up to 10 s, until the viewer's thread has handled all it was sent and none of
//               its windows (the dialog's among them) has anything left to paint; exit status 3 if
//               it does not come to rest
// It looks at the viewer's window, or where there is none at the plain list of tvlwinbare. Exit
// status 1 when there is neither.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cwchar>

namespace {

// Whether a window or any window inside it has a part still to paint.
BOOL CALLBACK FindUnpainted(HWND window, LPARAM found) {
  if (::GetUpdateRect(window, nullptr, FALSE)) {
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
  }
  ::EnumChildWindows(window, FindUnpainted, found);
  return *reinterpret_cast<bool*>(found) ? FALSE : TRUE;
}

// Returns when the form's thread has come back to its message loop (after what it is doing, a
// load for instance) with nothing left to paint in any of its windows, or false after 10 s.
bool WaitUntilIdle(HWND form) {
  const DWORD thread = ::GetWindowThreadProcessId(form, nullptr);
  for (int attempt = 0; attempt < 500; ++attempt) {
    DWORD_PTR ignored = 0;
    // A sent message is handled when the thread is back in its message loop: what it was doing
    // when asked, a paint among it, is done.
    if (::SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored) == 0) return false;
    bool unpainted = false;
    ::EnumThreadWindows(thread, FindUnpainted, reinterpret_cast<LPARAM>(&unpainted));
    if (!unpainted) return true;
    ::Sleep(20);
  }
  return false;
}

void PrintState(HWND form, HWND list) {
  RECT client{}, header{}, window{};
  ::GetClientRect(list, &client);
  ::GetWindowRect(ListView_GetHeader(list), &header);
  ::GetWindowRect(form, &window);
  const LONG_PTR style = ::GetWindowLongPtrW(list, GWL_STYLE);
  const HWND fresh = ::CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  RECT chosen{};
  ::GetWindowRect(fresh, &chosen);
  ::DestroyWindow(fresh);
  std::printf(
      "client %ld %ld hscroll %d vscroll %d widths %d %d %d header %ld %ld %ld window %ld %ld %ld %ld "
      "default %ld %ld rows %d\n",
      client.right, client.bottom, (style & WS_HSCROLL) != 0 ? 1 : 0, (style & WS_VSCROLL) != 0 ? 1 : 0,
      ListView_GetColumnWidth(list, 0), ListView_GetColumnWidth(list, 1), ListView_GetColumnWidth(list, 2),
      header.left, header.top, header.bottom - header.top, window.left, window.top,
      window.right - window.left, window.bottom - window.top, chosen.right - chosen.left,
      chosen.bottom - chosen.top, ListView_GetItemCount(list));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  HWND form = ::FindWindowW(L"TFormLog", nullptr);
  if (form == nullptr) form = ::FindWindowW(L"TvlBareList", nullptr);
  const HWND list = form != nullptr ? ::FindWindowExW(form, nullptr, WC_LISTVIEWW, nullptr) : nullptr;
  if (list == nullptr) {
    std::puts("no viewer window");
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    const wchar_t* command = argv[i];
    if (std::wcscmp(command, L"state") == 0) {
      PrintState(form, list);
    } else if (std::wcscmp(command, L"list") == 0) {
      RECT shown{}, client{};
      ::GetWindowRect(list, &shown);
      ::GetClientRect(list, &client);
      ::MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&client), 2);
      const int bar = ::GetSystemMetrics(SM_CXVSCROLL), hbar = ::GetSystemMetrics(SM_CYHSCROLL);
      const LONG_PTR style = ::GetWindowLongPtrW(list, GWL_STYLE);
      const LONG barRight = client.right + ((style & WS_VSCROLL) != 0 ? bar : 0);
      const LONG barBottom = client.bottom + ((style & WS_HSCROLL) != 0 ? hbar : 0);
      std::printf("%ld %ld %ld %ld %ld %d %ld %d\n", shown.left, shown.top, shown.right - shown.left,
                  shown.bottom - shown.top, barRight - bar, bar, barBottom - hbar, hbar);
    } else if (std::wcscmp(command, L"invalidate") == 0) {
      ::InvalidateRect(list, nullptr, TRUE);
    } else if (std::wcscmp(command, L"repaint") == 0) {
      ::RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    } else if (std::wcscmp(command, L"widen") == 0 && i + 2 < argc) {
      const int column = std::wcstol(argv[i + 1], nullptr, 10), by = std::wcstol(argv[i + 2], nullptr, 10);
      i += 2;
      ListView_SetColumnWidth(list, column, ListView_GetColumnWidth(list, column) + by);
    } else if (std::wcscmp(command, L"scroll") == 0 && i + 1 < argc) {
      ListView_Scroll(list, std::wcstol(argv[++i], nullptr, 10), 0);
    } else if (std::wcscmp(command, L"min") == 0) {
      ::SendMessageW(form, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (std::wcscmp(command, L"max") == 0) {
      ::SendMessageW(form, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else if (std::wcscmp(command, L"restore") == 0) {
      ::SendMessageW(form, WM_SYSCOMMAND, SC_RESTORE, 0);
    } else if (std::wcscmp(command, L"idle") == 0) {
      if (!WaitUntilIdle(form)) {
        std::puts("the viewer did not come to rest within 10 s");
        return 3;
      }
    } else {
      std::printf("unknown command %ls\n", command);
      return 2;
    }
    std::fflush(stdout);
  }
  return 0;
}
