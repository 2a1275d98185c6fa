// A plain Win32 program's window for comparing the Windows viewer with: the viewer's menu over a
// virtual report list of three columns of fixed widths in the viewer's font, the list's control ID
// 1, laid out the way a program does that adds nothing of its own.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>

#include "resources/resource.h"
#include "tvl/InterfaceTexts.h"

namespace tvl::testing {

// Registers the window class name with proc; false where the system refuses it.
inline bool RegisterPlainWindow(HINSTANCE instance, WNDPROC proc, const wchar_t* name) {
  WNDCLASSEXW plain{};
  plain.cbSize = sizeof plain;
  plain.lpfnWndProc = proc;
  plain.hInstance = instance;
  plain.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  plain.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  plain.lpszClassName = name;
  return ::RegisterClassExW(&plain) != 0;
}

// The window of class name with its list over the whole client area, not yet shown; null where the
// system cannot make them.
inline HWND CreatePlainWindow(HINSTANCE instance, const wchar_t* name, const wchar_t* title, HFONT font) {
  const HWND window = ::CreateWindowExW(
      0, name, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
      nullptr, ::LoadMenuW(instance, MAKEINTRESOURCEW(IDR_MAINMENU)), instance, nullptr);
  if (window == nullptr) return nullptr;
  const HWND list = ::CreateWindowExW(
      WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
      WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDATA | LVS_NOSORTHEADER, 0, 0, 0, 0,
      window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(1)), instance, nullptr);
  if (list == nullptr) {
    ::DestroyWindow(window);
    return nullptr;
  }
  ::SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  const wchar_t* headers[] = {L"" TVL_COLUMN_ACTION, L"" TVL_COLUMN_DATA1, L"" TVL_COLUMN_DATA2};
  for (int c = 0; c < 3; ++c) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = 180;
    column.pszText = const_cast<wchar_t*>(headers[c]);
    column.iSubItem = c;
    ListView_InsertColumn(list, c, &column);
  }
  RECT client{};
  ::GetClientRect(window, &client);
  ::MoveWindow(list, 0, 0, client.right, client.bottom, FALSE);
  return window;
}

// Tahoma 8 pt at 96 DPI, the viewer's list font there.
inline HFONT CreatePlainFont() {
  return ::CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
}

}  // namespace tvl::testing
