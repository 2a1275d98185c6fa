// The report list's rebuild: the rows emptied and filled again while nothing of the list is drawn,
// then the rows and the header put on the screen in one picture, and the frame after them.
#include "LogList.h"  // windows.h first

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <tuple>

namespace tvl {

TLogList::Rebuild::Rebuild(TLogList& list) : list_(list) {
  list_.updating_ = true;
  list_.rows_.Clear();
  // Nothing of the list is drawn until the rebuild has ended: not the old rows scrolled or laid
  // out anew, not the list empty, not a scroll bar or a header before the rows they belong to.
  // The header, a window of its own, is not drawn either: moved or given new widths on the way (a
  // scroll position left behind, widths shared out anew), it would take its pixels along over the
  // old rows. Emptied, the list forgets its selected and focused rows and its scroll position.
  bars_ = list_.Bars();
  if (const HWND header = ListView_GetHeader(list_.Handle)) ::SendMessageW(header, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(list_.Handle, WM_SETREDRAW, FALSE, 0);
  // And not visible while it lasts, as the system's own handling of the redraw flag leaves a
  // window: a list view that handles the flag itself (Wine's) may still scroll, move or uncover
  // its pixels on the way.
  ::DefWindowProcW(list_.Handle, WM_SETREDRAW, FALSE, 0);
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
  const bool barsChanged = list.Bars() != bars_;
  if (barsChanged) ::RedrawWindow(handle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
  ::GetClientRect(handle, &client);
  if (!list.dragged_ && client.right != list.sharedWidth_) list.ShareOutWidth();
  // The rows and the header over them reach the screen in one piece; until then the list is
  // neither erased nor painted (Proc). What is left to draw after them is the frame, the
  // system's: now, the scroll bars drawn anew where they changed while the list was not shown.
  if (const HWND header = ListView_GetHeader(handle)) ::SendMessageW(header, WM_SETREDRAW, TRUE, 0);
  ::DefWindowProcW(handle, WM_SETREDRAW, TRUE, 0);
  const bool drawn = list.DrawAtOnce();
  if (drawn && barsChanged) list.DrawFrame();
  if (drawn) ::UpdateWindow(handle);
  list.updating_ = false;
  if (!drawn) ::RedrawWindow(handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

TLogList::ScrollBars TLogList::Bars() const {
  const LONG_PTR style = ::GetWindowLongPtrW(Handle, GWL_STYLE);
  ScrollBars bars;
  for (auto [bar, shown, place] : {std::tuple{SB_HORZ, WS_HSCROLL, &bars.horizontal},
                                   std::tuple{SB_VERT, WS_VSCROLL, &bars.vertical}}) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    if (!::GetScrollInfo(Handle, bar, &info)) info = SCROLLINFO{};
    *place = {(style & shown) != 0, info.nMin, info.nMax, info.nPage, info.nPos};
  }
  return bars;
}

// Draws the client area, the rows and the header over them, into a picture and puts that on the
// screen at once: the rows are never seen emptied, nor the header apart from its rows. What it drew
// needs no paint. False where the system cannot make the picture (the list is left to its paint).
bool TLogList::DrawAtOnce() {
  RECT client{};
  ::GetClientRect(Handle, &client);
  if (client.right <= 0 || client.bottom <= 0) return false;
  const WindowDC screen(Handle);
  const MemoryDC memory(::CreateCompatibleDC(screen.get()));
  const UniqueBitmap picture(::CreateCompatibleBitmap(screen.get(), client.right, client.bottom));
  if (screen.get() == nullptr || !memory || !picture) return false;
  const HDC dc = memory.get();
  // The header is drawn here, with the rows (the list may have it paint itself first otherwise).
  const HWND header = ListView_GetHeader(Handle);
  const bool shown = header != nullptr && ::IsWindowVisible(header);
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
    if (shown) {
      POINT origin{};
      ::SetViewportOrgEx(dc, place.left, place.top, &origin);
      ::SendMessageW(header, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
      ::SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
    }
    ::BitBlt(screen.get(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  }
  ::ValidateRect(Handle, nullptr);
  return true;
}

// Draws the list's frame, its scroll bars and the box between them, now: everything of the window
// but its client area, which stays as it is.
void TLogList::DrawFrame() {
  RECT window{}, client{};
  ::GetWindowRect(Handle, &window);
  ::GetClientRect(Handle, &client);
  ::MapWindowPoints(Handle, nullptr, reinterpret_cast<POINT*>(&client), 2);
  const UniqueRegion frame(::CreateRectRgnIndirect(&window));
  const UniqueRegion inside(::CreateRectRgnIndirect(&client));
  if (!frame || !inside || ::CombineRgn(frame.get(), frame.get(), inside.get(), RGN_DIFF) == ERROR) return;
  ::SendMessageW(Handle, WM_NCPAINT, reinterpret_cast<WPARAM>(frame.get()), 0);
}

}  // namespace tvl
