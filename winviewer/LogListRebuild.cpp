// The report list's rebuild: the rows emptied and filled again while nothing of the list is drawn,
// then the rows and the header put on the screen in one picture, and the frame after them.
#include "LogList.h"  // windows.h first

#include <commctrl.h>

#include <algorithm>
#include <array>

namespace tvl {

TLogList::Rebuild::Rebuild(TLogList& list) : list_(list) {
  list_.updating_ = true;
  list_.rows_.Clear();
  // Nothing of the list is drawn until the rebuild has ended: not the old rows scrolled or laid
  // out anew, not the list empty, not a scroll bar or a header before the rows they belong to.
  // Emptied, the list forgets its selected and focused rows and its scroll position.
  const HWND header = ListView_GetHeader(list_.Handle);
  headerDue_ = header != nullptr && ::GetUpdateRect(header, nullptr, FALSE);
  widths_ = list_.Widths();
  bars_ = list_.Bars();
  ::SendMessageW(list_.Handle, WM_SETREDRAW, FALSE, 0);
  ListView_SetItemCountEx(list_.Handle, 0, 0);
}

TLogList::Rebuild::~Rebuild() {
  TLogList& list = list_;
  const HWND handle = list.Handle;
  const int rows = list.rows_.Rows();
  // The widths for the room the rows leave: set before the rows come where that room is not
  // larger than the room now (a vertical bar comes or stays), after them where it is (the bar
  // goes), so that the columns never need more than the room: no horizontal bar comes and goes.
  RECT client{};
  ::GetClientRect(handle, &client);
  const int room = list.dragged_ ? client.right : list.ClientWidthFor(rows);
  if (room <= client.right && !list.dragged_) list.ShareOutWidth(room);
  ListView_SetItemCountEx(handle, rows, 0);
  if (room > client.right) list.ShareOutWidth();
  // The rows start at the top, however far the old ones were scrolled (a list emptied while it is
  // not drawn may keep its scroll position).
  if (ListView_GetTopIndex(handle) != 0) ListView_EnsureVisible(handle, 0, FALSE);
  ::SendMessageW(handle, WM_SETREDRAW, TRUE, 0);
  // Scroll bars that changed while the list was not drawn are drawn anew (by the paint that
  // follows the drawing of the rows).
  if (list.Bars() != bars_) ::RedrawWindow(handle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
  ::GetClientRect(handle, &client);
  if (!list.dragged_ && client.right != list.sharedWidth_) list.ShareOutWidth();
  // The rows, and the header where its widths changed or it was due to be drawn anyway, reach the
  // screen in one piece; until then the list is neither erased nor painted (Proc). What is left
  // to draw after them is the frame, the system's: now.
  const bool drawn = list.DrawAtOnce(headerDue_ || list.Widths() != widths_);
  if (drawn) ::UpdateWindow(handle);
  list.updating_ = false;
  if (!drawn) ::InvalidateRect(handle, nullptr, TRUE);
}

std::array<int, RowTexts::Columns> TLogList::Widths() const {
  std::array<int, RowTexts::Columns> widths{};
  for (int c = 0; c < RowTexts::Columns; ++c) widths[static_cast<std::size_t>(c)] = ListView_GetColumnWidth(Handle, c);
  return widths;
}

std::array<int, 9> TLogList::Bars() const {
  std::array<int, 9> bars{static_cast<int>(::GetWindowLongPtrW(Handle, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL))};
  std::size_t at = 1;
  for (const int bar : {SB_HORZ, SB_VERT}) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    if (!::GetScrollInfo(Handle, bar, &info)) info = SCROLLINFO{};
    for (const int value : {info.nMin, info.nMax, static_cast<int>(info.nPage), info.nPos}) bars[at++] = value;
  }
  return bars;
}

// Draws the client area, the rows and the header over them, into a picture and puts that on the
// screen at once: the rows are never seen emptied, nor the header apart from its rows. What it drew
// needs no paint. False where the system cannot make the picture (the list is left to its paint).
bool TLogList::DrawAtOnce(bool withHeader) {
  RECT client{};
  ::GetClientRect(Handle, &client);
  if (client.right <= 0 || client.bottom <= 0) return false;
  const WindowDC screen(Handle);
  const MemoryDC memory(::CreateCompatibleDC(screen.get()));
  const UniqueBitmap picture(::CreateCompatibleBitmap(screen.get(), client.right, client.bottom));
  if (screen.get() == nullptr || !memory || !picture) return false;
  const HDC dc = memory.get();
  // The header where it is asked for is drawn here, with the rows (the list may have it paint
  // itself first otherwise); else it stays as it is on the screen.
  const HWND header = ListView_GetHeader(Handle);
  const bool shown = header != nullptr && ::IsWindowVisible(header);
  const bool headerDue = shown && withHeader;
  RECT place{};  // the header's place in the list
  if (shown) {
    ::GetWindowRect(header, &place);
    ::MapWindowPoints(nullptr, Handle, reinterpret_cast<POINT*>(&place), 2);
  }
  if (header != nullptr) ::ValidateRect(header, nullptr);
  {
    const Selection into(dc, picture.get());
    ::SetBkColor(dc, ListView_GetBkColor(Handle));
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);  // the list's empty colour
    ::SendMessageW(Handle, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    if (headerDue) {
      POINT origin{};
      ::SetViewportOrgEx(dc, place.left, place.top, &origin);
      ::SendMessageW(header, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
      ::SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
    }
    const int top = headerDue ? 0 : static_cast<int>(std::max(place.bottom, 0L));
    ::BitBlt(screen.get(), 0, top, client.right, client.bottom - top, dc, 0, top, SRCCOPY);
  }
  ::ValidateRect(Handle, nullptr);
  return true;
}

}  // namespace tvl
