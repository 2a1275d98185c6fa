// The window's report list: its creation, columns, widths, font, and the cells it draws itself.
// Its rebuild, and how that reaches the screen, are in LogListRebuild.cpp.
#include "LogList.h"  // windows.h first

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "tvl/InterfaceTexts.h"

#include "CellText.h"
#include "ErrorBox.h"
#include "resources/resource.h"
#include "tvl/ColumnLayout.h"
#include "tvl/ControlMarks.h"
#include "tvl/TextPolicy.h"
#include "tvl/WindowsNames.h"

namespace tvl {
namespace {

constexpr int CellMargin = 6;      // the list's text margin on each side of a cell, at 96 DPI
constexpr int DesignedFontPt = 8;  // Tahoma 8 pt: 11 pixels high at 96 DPI

bool FontExists(const wchar_t* face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
  const WindowDC screen(nullptr);
  bool found = false;
  ::EnumFontFamiliesExW(
      screen.get(), &wanted,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM result) -> int {
        *reinterpret_cast<bool*>(result) = true;
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

// Tahoma 8 pt at dpi where that font exists, else the system's message font at dpi.
HFONT CreateWindowFont(int dpi) {
  if (FontExists(L"Tahoma")) {
    return ::CreateFontW(-::MulDiv(DesignedFontPt, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
  }
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  const int systemDpi = ::GetDeviceCaps(WindowDC(nullptr).get(), LOGPIXELSY);
  metrics.lfMessageFont.lfHeight =
      ::MulDiv(metrics.lfMessageFont.lfHeight, dpi, systemDpi > 0 ? systemDpi : 96);
  return ::CreateFontIndirectW(&metrics.lfMessageFont);
}

// Whether the font selected into dc has a glyph for every one of chars.
bool HasGlyphs(HDC dc, std::u16string_view chars) {
  std::vector<WORD> glyphs(chars.size());
  if (::GetGlyphIndicesW(dc, Wide(chars), static_cast<int>(chars.size()), glyphs.data(),
                         GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) {
    return false;
  }
  return std::find(glyphs.begin(), glyphs.end(), 0xFFFF) == glyphs.end();
}

// The width of a vertical scroll bar at the window's resolution.
int ScrollBarWidth(int dpi) {
  using ForDpi = int(WINAPI*)(int, UINT);
  static const auto forDpi = reinterpret_cast<ForDpi>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
  return forDpi != nullptr ? forDpi(SM_CXVSCROLL, static_cast<UINT>(dpi)) : ::GetSystemMetrics(SM_CXVSCROLL);
}

constexpr char16_t MarkBrackets[] = {MarkOpen, MarkClose};

// Fonts that have the brackets of the marks, for a list font that lacks them: Windows' symbol and
// mathematics fonts, and what Linux systems have.
constexpr const wchar_t* BracketFonts[] = {L"Segoe UI Symbol", L"Cambria Math", L"Arial Unicode MS",
                                           L"DejaVu Sans"};

}  // namespace

bool TLogList::Create(HWND parent, int dpi) {
  dpi_ = dpi;
  // The list fills the window from the start, so that its widths are shared out once, here.
  RECT room{};
  ::GetClientRect(parent, &room);
  Handle = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_EDITLABELS |
                                 LVS_OWNERDATA | LVS_NOSORTHEADER,
                             0, 0, room.right, room.bottom, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_LIST)),
                             reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
  if (Handle == nullptr) return false;
  // The list's own size messages tell when a scroll bar came or went.
  bool made = ::SetWindowSubclass(Handle, &TLogList::Proc, 0, reinterpret_cast<DWORD_PTR>(this)) != FALSE;
  const wchar_t* headers[] = {L"" TVL_COLUMN_ACTION, L"" TVL_COLUMN_DATA1, L"" TVL_COLUMN_DATA2};
  for (int c = 0; made && c < RowTexts::Columns; ++c) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = Scaled(100);
    column.pszText = const_cast<wchar_t*>(headers[c]);
    column.iSubItem = c;
    made = ListView_InsertColumn(Handle, c, &column) == c;
  }
  if (!made || !SetFont()) {
    ::DestroyWindow(Handle);
    Handle = nullptr;
    return false;
  }
  ShareOutWidth();
  ::SetFocus(Handle);
  return true;
}

void TLogList::Resize(int width, int height) {
  RECT now{};
  ::GetWindowRect(Handle, &now);
  if (now.right - now.left == width && now.bottom - now.top == height) return;
  dragged_ = false;  // the list changes size: the widths are shared out anew
  ::MoveWindow(Handle, 0, 0, width, height, TRUE);
  ShareOutWidth();
}

void TLogList::SetDpi(int dpi) {
  dpi_ = dpi;
  SetFont();  // a font the system cannot make leaves the list the one it has
  dragged_ = false;
  ShareOutWidth();
}

// What the list itself is told: its size, and what its header says about a column's width (the
// list does not pass that on to the window everywhere).
LRESULT CALLBACK TLogList::Proc(HWND list, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR self) {
  auto* const owner = reinterpret_cast<TLogList*>(self);
  // A rebuild draws all of the list's client area when it ends: emptied or drawn on the way, it
  // would be seen so. The frame is still drawn (BeginPaint).
  if (owner->updating_ && message == WM_ERASEBKGND) return TRUE;
  if (owner->updating_ && message == WM_PAINT) {
    PAINTSTRUCT paint{};
    if (::BeginPaint(list, &paint) != nullptr) ::EndPaint(list, &paint);
    return 0;
  }
  if (message == WM_NCDESTROY) ::RemoveWindowSubclass(list, &TLogList::Proc, 0);
  const LRESULT result = ::DefSubclassProc(list, message, w, l);
  try {
    if (message == WM_SIZE) {
      owner->OnClientSize(LOWORD(l));
    } else if (message == WM_NOTIFY) {
      const auto& header = *reinterpret_cast<const NMHDR*>(l);
      if (header.hwndFrom == ListView_GetHeader(list) &&
          (header.code == HDN_ITEMCHANGEDW || header.code == HDN_ITEMCHANGEDA)) {
        const auto& change = reinterpret_cast<const NMHEADERW&>(header);
        if (change.pitem != nullptr && (change.pitem->mask & HDI_WIDTH) != 0) owner->OnColumnWidthChanged();
      }
    }
  } catch (...) {
    HandleException(::GetParent(list));
  }
  return result;
}

// The font at the window's resolution, for the list and its header; "Aktion" is measured in it.
bool TLogList::SetFont() {
  UniqueFont font(CreateWindowFont(dpi_));
  if (!font) return false;  // the system could not make it: the list keeps the font it has
  TakeFont(std::move(font));
  ChooseMarkFont();
  return true;
}

// The list and its header draw in font from now on; "Aktion" and a row are measured in it.
void TLogList::TakeFont(UniqueFont font) {
  ::SendMessageW(Handle, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
  font_ = std::move(font);  // the old font goes once the list no longer uses it
  MeasureActionNeed();
  MeasureRowHeight();
}

void TLogList::UseFonts(UniqueFont font, UniqueFont markFont) {
  TakeFont(std::move(font));
  markFont_ = std::move(markFont);
  markFace_.clear();
  if (markFont_) {
    LOGFONTW like{};
    ::GetObjectW(markFont_.get(), sizeof like, &like);
    markFace_ = like.lfFaceName;
  }
  ShareOutWidth();
  ::InvalidateRect(Handle, nullptr, TRUE);
}

// The marks are the bracket form whatever the fonts (ListMarkForm). Where the list's font lacks the
// brackets, they are drawn in a font that has them.
void TLogList::ChooseMarkFont() {
  const WindowDC listDC(Handle);
  const HDC dc = listDC.get();
  const Selection listFont(dc, font_.get());
  markFont_.reset();
  markFace_.clear();
  if (!HasGlyphs(dc, {MarkBrackets, 2})) {
    LOGFONTW like{};
    ::GetObjectW(font_.get(), sizeof like, &like);
    for (const wchar_t* face : BracketFonts) {
      if (!FontExists(face)) continue;
      wcsncpy(like.lfFaceName, face, LF_FACESIZE - 1);
      UniqueFont candidate(::CreateFontIndirectW(&like));
      if (!candidate) continue;  // the system could not make it
      bool has = false;
      {
        const Selection tried(dc, candidate.get());
        has = HasGlyphs(dc, {MarkBrackets, 2});
      }
      if (has) {
        markFont_ = std::move(candidate);
        markFace_ = face;
        break;
      }
    }
  }
}

// What a data cell shows of its text in width pixels: shortened by the rule both viewers share,
// as the text it holds (so that no mark is cut apart), measured as shown. REQUIRES: the list's
// font selected into dc.
std::u16string TLogList::ShownInCell(HDC dc, int row, int column, int width) const {
  const auto shown = [](std::u16string_view piece) { return WithControlMarks(piece, ListMarkForm); };
  const std::u16string held = rows_.Text(row, column);
  // Text laid out character after character (nearly every cell) is measured once, as its
  // characters' widths; any other is measured as each shortening it tries shows.
  thread_local std::vector<double> advances;
  if (CellCharacterWidths(dc, held, markFont_.get(), advances)) {
    SIZE dots{};
    ::GetTextExtentPoint32W(dc, L"\u2026", 1, &dots);
    return shown(ShortenForCell(held, width, advances, dots.cx));
  }
  return shown(ShortenForCell(held, width, [&](std::u16string_view piece) {
    return CellTextWidth(dc, shown(piece), markFont_.get());
  }));
}

std::u16string TLogList::CellShown(int row, int column) const {
  const WindowDC dc(Handle);
  const Selection listFont(dc.get(), font_.get());
  return ShownInCell(dc.get(), row, column, ListView_GetColumnWidth(Handle, column) - 2 * Scaled(CellMargin));
}

void TLogList::MeasureActionNeed() {
  const WindowDC dc(Handle);
  const Selection listFont(dc.get(), font_.get());
  int need = 0;
  for (const std::string_view text : WidestActionTexts())
    need = std::max(need, CellTextWidth(dc.get(), CodePage::Windows1252().ToUtf16(text), nullptr));
  actionNeed_ = need + 2 * Scaled(CellMargin);
}

// The height of a row in the list's font, for the room rows will take before they come: the first
// row's; a list without rows is given one for the moment (with the font it is drawn anew anyway).
void TLogList::MeasureRowHeight() {
  const int count = ListView_GetItemCount(Handle);
  if (count == 0) ListView_SetItemCountEx(Handle, 1, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
  RECT row{};
  if (ListView_GetItemRect(Handle, 0, &row, LVIR_BOUNDS)) rowHeight_ = row.bottom - row.top;
  if (count == 0) ListView_SetItemCountEx(Handle, 0, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

// The width of the list's client area once it shows rows rows: without a vertical scroll bar
// where they fit under the header, else less its width. Asked before the rows come, when the list
// has not yet decided on its scroll bars for them.
int TLogList::ClientWidthFor(int rows) const {
  RECT client{};
  ::GetClientRect(Handle, &client);
  const int bar = ScrollBarWidth(dpi_);
  const bool hasBar = (::GetWindowLongPtrW(Handle, GWL_STYLE) & WS_VSCROLL) != 0;
  const int widthWithout = client.right + (hasBar ? bar : 0);
  RECT header{};
  ::GetWindowRect(ListView_GetHeader(Handle), &header);
  const long long needed = static_cast<long long>(rows) * rowHeight_;
  const bool fits = needed <= client.bottom - (header.bottom - header.top);
  return fits ? widthWithout : widthWithout - bar;
}

// Setting a width can make a scroll bar come or go, which changes the room again (and calls this
// from the list's size message): the share-out in progress reads the room once more when it is
// done and shares it out anew, until it holds still. A room given is the one to come: taken as
// it is.
void TLogList::ShareOutWidth(std::optional<int> room) {
  if (sharing_) return;
  sharing_ = true;
  for (int round = 0; round < 3; ++round) {
    RECT client{};
    ::GetClientRect(Handle, &client);
    if (room) client.right = *room;
    const std::array<int, 3> widths = ShareOutColumns(client.right, actionNeed_);
    // Narrower columns first, so that on the way the columns never need more than the room.
    for (const bool narrower : {true, false}) {
      for (int c = 0; c < RowTexts::Columns; ++c) {
        const int want = widths[static_cast<std::size_t>(c)];
        const int now = ListView_GetColumnWidth(Handle, c);
        if (want != now && (want < now) == narrower) ListView_SetColumnWidth(Handle, c, want);
      }
    }
    sharedWidth_ = client.right;
    if (room) break;  // the room to come, not the room now
    RECT after{};
    ::GetClientRect(Handle, &after);
    if (after.right == client.right) break;
  }
  sharing_ = false;
}

// The list's client area changed width while the list kept its size: a scroll bar came or went.
// A dragged width lasts through that; undragged widths follow, so that no horizontal scroll bar
// is left behind and no gap opens on the right.
void TLogList::OnClientSize(int width) {
  // While a rebuild is not drawn, the scroll bars it passes through are none of the room to come.
  if (!dragged_ && !updating_ && width != sharedWidth_) ShareOutWidth();
}

// A column's width changed. One that changes while the share-out is not setting it was dragged.
// The list itself repaints only the strip that a wider column exposes, but each data cell is
// shortened for its column's width, so every visible cell is drawn anew.
void TLogList::OnColumnWidthChanged() {
  if (!sharing_) dragged_ = true;
  if (!updating_) ::InvalidateRect(Handle, nullptr, TRUE);  // a rebuild ends with all drawn anew
}

LRESULT TLogList::OnNotify(const NMHDR& header) {
  if (Handle == nullptr || header.hwndFrom != Handle) return 0;
  switch (header.code) {
    case LVN_GETDISPINFOW: {
      LVITEMW& item = const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header)).item;
      if ((item.mask & LVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0 && item.iItem >= 0 &&
          item.iItem < rows_.Rows() && item.iSubItem >= 0 && item.iSubItem < RowTexts::Columns) {
        shown_ = WithControlMarks(rows_.Text(item.iItem, item.iSubItem), ListMarkForm);
        const std::size_t n = std::min(shown_.size(), static_cast<std::size_t>(item.cchTextMax - 1));
        std::memcpy(item.pszText, shown_.data(), n * sizeof(wchar_t));
        item.pszText[n] = L'\0';
      }
      return 0;
    }
    case NM_CUSTOMDRAW:
      return OnCustomDraw(const_cast<NMLVCUSTOMDRAW&>(reinterpret_cast<const NMLVCUSTOMDRAW&>(header)));
    case LVN_KEYDOWN:
      if (reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey == VK_F2) {
        const int focused = ListView_GetNextItem(Handle, -1, LVNI_FOCUSED);
        if (focused >= 0) ListView_EditLabel(Handle, focused);
      }
      return 0;
    case LVN_BEGINLABELEDITW: {
      // The edit starts from the text the row holds, not from its visible marks.
      const int row = reinterpret_cast<const NMLVDISPINFOW&>(header).item.iItem;
      if (row >= 0 && row < rows_.Rows()) {
        const std::u16string text(rows_.Text(row, 0));
        ::SetWindowTextW(ListView_GetEditControl(Handle), Wide(text));
      }
      return FALSE;
    }
    case LVN_ENDLABELEDITW: {
      const LVITEMW& item = reinterpret_cast<const NMLVDISPINFOW&>(header).item;
      if (item.pszText != nullptr && item.iItem >= 0 && item.iItem < rows_.Rows()) {
        rows_.EditFirstCell(item.iItem, Utf16(item.pszText));  // what the row shows; never the store
        ListView_RedrawItems(Handle, item.iItem, item.iItem);
      }
      return FALSE;
    }
    default: return 0;
  }
}

// The data columns are drawn here, shortened by the rule both viewers share (a path keeps its
// file or key name). "Aktion" is left to the list (shortened at the end).
LRESULT TLogList::OnCustomDraw(NMLVCUSTOMDRAW& draw) {
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      const int row = static_cast<int>(draw.nmcd.dwItemSpec);
      const int column = draw.iSubItem;
      if (column == 0 || row < 0 || row >= rows_.Rows()) return CDRF_DODEFAULT;
      // The list gives a data cell's bounds with the notice (asking for them again costs the list
      // a walk through the row's texts); a list that does not is asked.
      RECT cell = draw.nmcd.rc;
      if (cell.right <= cell.left) ListView_GetSubItemRect(Handle, row, column, LVIR_BOUNDS, &cell);
      const HDC dc = draw.nmcd.hdc;
      ::FillRect(dc, &cell, ::GetSysColorBrush(COLOR_WINDOW));
      const Selection listFont(dc, font_.get());
      ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
      ::SetBkMode(dc, TRANSPARENT);
      cell.left += Scaled(CellMargin);
      cell.right -= Scaled(CellMargin);
      DrawCellText(dc, ShownInCell(dc, row, column, static_cast<int>(cell.right - cell.left)), cell,
                   markFont_.get());
      return CDRF_SKIPDEFAULT;
    }
    default: return CDRF_DODEFAULT;
  }
}

}  // namespace tvl
