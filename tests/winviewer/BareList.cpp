// tvlwinbare: the reference for what a plain virtual report list shows on an open under the system
// it runs on. A window with the viewer's menu, accelerators and open dialog over a list of three
// columns of fixed widths; an accepted name is loaded into the log store, the list emptied and
// given the new rows' count in one go, and everything else left to the list. The real-window check
// of the opens watches it beside the viewer.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "OpenDialog.h"
#include "PlainList.h"
#include "resources/resource.h"
#include "tvl/Data.h"
#include "tvl/LogReader.h"
#include "tvl/RowTexts.h"
#include "tvl/TextPolicy.h"
#include "tvl/Utf.h"
#include "tvl/WindowsNames.h"

namespace {

tvl::RowTexts rows;
tvl::TOpenDialog dialog;
std::u16string shown;
char timeSeparator = ':';

void Open(HWND window) {
  if (!dialog.Execute(window)) return;
  (void)tvl::LoadLogIntoStore(tvl::Utf16ToWtf8(tvl::Utf16(dialog.FileName())));
  rows.Clear();
  rows.AddStoreEntries(timeSeparator);
  const HWND list = ::GetDlgItem(window, 1);
  ListView_SetItemCountEx(list, 0, 0);
  ListView_SetItemCountEx(list, rows.Rows(), 0);
}

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_SIZE: ::MoveWindow(::GetDlgItem(window, 1), 0, 0, LOWORD(l), HIWORD(l), TRUE); return 0;
    case WM_COMMAND:
      if (LOWORD(w) == IDM_FILE_OPEN) Open(window);
      if (LOWORD(w) == IDM_FILE_EXIT) ::DestroyWindow(window);
      return 0;
    case WM_NOTIFY: {
      auto& info = *reinterpret_cast<NMLVDISPINFOW*>(l);
      if (info.hdr.code == LVN_GETDISPINFOW && (info.item.mask & LVIF_TEXT) != 0 && info.item.iItem >= 0 &&
          info.item.iItem < rows.Rows() && info.item.cchTextMax > 0) {
        shown = rows.Text(info.item.iItem, info.item.iSubItem);
        const std::size_t n = std::min(shown.size(), static_cast<std::size_t>(info.item.cchTextMax - 1));
        std::memcpy(info.item.pszText, shown.data(), n * sizeof(wchar_t));
        info.item.pszText[n] = L'\0';
      }
      return 0;
    }
    case WM_SETFOCUS: ::SetFocus(::GetDlgItem(window, 1)); return 0;
    case WM_DESTROY: ::PostQuitMessage(0); return 0;
    default: return ::DefWindowProcW(window, message, w, l);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);
  tvl::InitLogStore();
  const tvl::TextPolicy policy = *tvl::ChooseTextPolicy({});
  rows.SetEntryCodePage(*policy.entries);
  timeSeparator = policy.timeSeparator;
  dialog.SetFilter(L"" TVL_LOG_FILTER);
  dialog.SetDefaultExt(L".TVL");
  const HWND window = tvl::testing::RegisterPlainWindow(instance, &Proc, L"TvlBareList")
                          ? tvl::testing::CreatePlainWindow(instance, L"TvlBareList", L"Bare list",
                                                            tvl::testing::CreatePlainFont())
                          : nullptr;
  if (window == nullptr) return 1;
  const HWND list = ::GetDlgItem(window, 1);
  ::SetFocus(list);
  ::ShowWindow(window, show);
  ::UpdateWindow(window);
  const HACCEL accelerators = ::LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (::TranslateAcceleratorW(window, accelerators, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}
