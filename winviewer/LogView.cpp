#include "LogView.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "resources/resource.h"
#include "tvl/ColumnLayout.h"
#include "tvl/ControlMarks.h"
#include "tvl/Cp1252.h"
#include "tvl/Data.h"
#include "tvl/EntryPresentation.h"
#include "tvl/FailureMessage.h"
#include "tvl/LogReader.h"
#include "tvl/System.h"
#include "tvl/Utf.h"

namespace tvl {

TFormLog* FormLog = nullptr;

namespace {

constexpr const wchar_t* WindowClass = L"TFormLog";
constexpr int DesignedWidth = 556;  // the outer size the window is designed at
constexpr int DesignedHeight = 539;
constexpr int CellMargin = 6;  // the list's text margin on each side of a cell

const wchar_t* Wide(std::u16string_view text) { return reinterpret_cast<const wchar_t*>(text.data()); }

std::u16string Utf16(std::wstring_view text) { return {text.begin(), text.end()}; }

bool FontExists(const wchar_t* face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
  const HDC dc = ::GetDC(nullptr);
  bool found = false;
  ::EnumFontFamiliesExW(
      dc, &wanted,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM result) -> int {
        *reinterpret_cast<bool*>(result) = true;
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  ::ReleaseDC(nullptr, dc);
  return found;
}

// Tahoma 8 pt where that font exists, else the system's message font.
HFONT CreateWindowFont() {
  if (FontExists(L"Tahoma")) {
    const HDC dc = ::GetDC(nullptr);
    const int height = -::MulDiv(8, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
    ::ReleaseDC(nullptr, dc);
    return ::CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
  }
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  return ::CreateFontIndirectW(&metrics.lfMessageFont);
}

int TextWidth(HDC dc, std::u16string_view text) {
  SIZE size{};
  ::GetTextExtentPoint32W(dc, Wide(text), static_cast<int>(text.size()), &size);
  return size.cx;
}

// text shortened in the middle to fit width: as many characters from both ends as fit around one
// "…", the front taking the odd one. A text that fits comes back whole.
std::u16string ElideMiddle(HDC dc, const std::u16string& text, int width) {
  if (TextWidth(dc, text) <= width) return text;
  const auto shortened = [&text](std::size_t keep) {
    const std::size_t front = (keep + 1) / 2, back = keep / 2;
    return text.substr(0, front) + u'\u2026' + text.substr(text.size() - back);
  };
  std::size_t fits = 0, tooWide = text.size();  // keeping "fits" characters fits, "tooWide" does not
  while (tooWide - fits > 1) {
    const std::size_t keep = (fits + tooWide) / 2;
    if (TextWidth(dc, shortened(keep)) <= width) {
      fits = keep;
    } else {
      tooWide = keep;
    }
  }
  return shortened(fits);
}

}  // namespace

void HandleException(HWND owner) noexcept {
  ReportCurrentFailure([owner](const char* message) {
    const std::u16string text = Utf8ToUtf16(message);
    return ::MessageBoxW(owner, Wide(text), ApplicationTitle, MB_OK | MB_ICONERROR) != 0;
  });
}

// Shows the wait cursor over the program's windows from Set() until this object goes.
class TWaitCursor {
 public:
  explicit TWaitCursor(TFormLog& form) : form_(form) {}
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
  ~TWaitCursor() {
    if (!form_.waiting_) return;
    form_.waiting_ = false;
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
  }
  void Set() {
    form_.waiting_ = true;  // WM_SETCURSOR keeps it while the rebuild runs
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  }

 private:
  TFormLog& form_;
};

// Keeps the list from redrawing during a rebuild; when it goes, the list shows its rows, scrolled
// to the top with no row selected, and is redrawn once.
class TListUpdate {
 public:
  explicit TListUpdate(TFormLog& form) : form_(form) { ::SendMessageW(form_.List, WM_SETREDRAW, FALSE, 0); }
  TListUpdate(const TListUpdate&) = delete;
  TListUpdate& operator=(const TListUpdate&) = delete;
  ~TListUpdate() {
    const HWND list = form_.List;
    ListView_SetItemCountEx(list, form_.rows_.Rows(), 0);
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (form_.rows_.Rows() > 0) ListView_EnsureVisible(list, 0, FALSE);
    // A scroll bar that came or went changes the room: undragged widths follow it.
    RECT client{};
    ::GetClientRect(list, &client);
    if (!form_.dragged_ && client.right != form_.sharedWidth_) form_.ShareOutWidth();
    ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    ::RedrawWindow(list, nullptr, nullptr,
                   RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }

 private:
  TFormLog& form_;
};

bool TFormLog::RegisterWindowClass(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &TFormLog::WindowProc;
  wc.hInstance = instance;
  wc.hIcon = ::LoadIconW(instance, L"MAINICON");
  wc.hIconSm =
      static_cast<HICON>(::LoadImageW(instance, L"MAINICON", IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                      ::GetSystemMetrics(SM_CYSMICON), 0));
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = WindowClass;
  return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

std::unique_ptr<TFormLog> TFormLog::Create(HINSTANCE instance) {
  std::unique_ptr<TFormLog> form(new TFormLog);
  const HMENU menu = ::LoadMenuW(instance, MAKEINTRESOURCEW(IDR_MAINMENU));
  const HWND window =
      ::CreateWindowExW(0, WindowClass, ApplicationTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        DesignedWidth, DesignedHeight, nullptr, menu, instance, form.get());
  if (window == nullptr) {
    if (menu != nullptr) ::DestroyMenu(menu);
    return nullptr;
  }
  return form;
}

TFormLog::~TFormLog() {
  if (Handle != nullptr) ::DestroyWindow(Handle);
  if (FormLog == this) FormLog = nullptr;
}

LRESULT CALLBACK TFormLog::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto* form = reinterpret_cast<TFormLog*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    form = static_cast<TFormLog*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    form->Handle = window;
  }
  if (form == nullptr) return ::DefWindowProcW(window, message, w, l);
  if (message == WM_NCDESTROY) {
    form->Handle = nullptr;
    form->List = nullptr;
    return ::DefWindowProcW(window, message, w, l);
  }
  // The one guard: a failure that escapes a handler is shown in the error box, and the message
  // loop goes on.
  try {
    return form->Dispatch(message, w, l);
  } catch (...) {
    HandleException(window);
    return 0;
  }
}

LRESULT TFormLog::Dispatch(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_CREATE: return OnCreate();
    case WM_SIZE: OnSize(LOWORD(l), HIWORD(l)); return 0;
    case WM_COMMAND: OnCommand(LOWORD(w)); return 0;
    case WM_NOTIFY: return OnNotify(*reinterpret_cast<const NMHDR*>(l));
    case WM_SETCURSOR:
      if (OnSetCursor()) return TRUE;
      break;
    case WM_SETFOCUS:
      if (List != nullptr) ::SetFocus(List);
      return 0;
    case WM_SETTINGCHANGE:
      // Changed regional settings: the next rebuild uses the separator they give now.
      if (l != 0 && std::wcscmp(reinterpret_cast<const wchar_t*>(l), L"intl") == 0) {
        timeSeparator_ = RegionalTimeSeparator();
      }
      break;
    case WM_CLOSE:
      if (!closed_) {
        closed_ = true;
        FormClose();
      }
      ::DestroyWindow(Handle);
      return 0;
    case WM_DESTROY: ::PostQuitMessage(0); return 0;
    default: break;
  }
  return ::DefWindowProcW(Handle, message, w, l);
}

LRESULT TFormLog::OnCreate() {
  MainMenu = ::GetMenu(Handle);
  OD.SetFilter(L"Tarvok Install Protokolle (*.TVL)|*.TVL");
  OD.SetDefaultExt(L".TVL");
  timeSeparator_ = RegionalTimeSeparator();
  CreateList();
  try {
    FormCreate();
  } catch (...) {
    HandleException(Handle);  // the window is still created and shown
  }
  return 0;
}

void TFormLog::CreateList() {
  font_.reset(CreateWindowFont());
  List = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_EDITLABELS |
                               LVS_OWNERDATA | LVS_NOSORTHEADER,
                           0, 0, 0, 0, Handle, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_LIST)),
                           reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(Handle, GWLP_HINSTANCE)), nullptr);
  ::SendMessageW(List, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  const wchar_t* headers[] = {L"Aktion", L"Daten (1)", L"Daten (2)"};
  for (int c = 0; c < RowTexts::Columns; ++c) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = 100;
    column.pszText = const_cast<wchar_t*>(headers[c]);
    column.iSubItem = c;
    ListView_InsertColumn(List, c, &column);
  }
  MeasureActionNeed();
  ::SetFocus(List);
}

void TFormLog::MeasureActionNeed() {
  const HDC dc = ::GetDC(List);
  const HGDIOBJ old = ::SelectObject(dc, font_.get());
  int need = 0;
  for (const std::string_view text : WidestActionTexts()) {
    const std::u16string wide = Cp1252ToUtf16(text);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, Wide(wide), static_cast<int>(wide.size()), &size);
    need = std::max(need, static_cast<int>(size.cx));
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(List, dc);
  actionNeed_ = need + 2 * CellMargin;
}

void TFormLog::ShareOutWidth() {
  RECT client{};
  ::GetClientRect(List, &client);
  const std::array<int, 3> widths = ShareOutColumns(client.right, actionNeed_);
  sharing_ = true;
  for (int c = 0; c < RowTexts::Columns; ++c)
    ListView_SetColumnWidth(List, c, widths[static_cast<std::size_t>(c)]);
  sharing_ = false;
  sharedWidth_ = client.right;
}

void TFormLog::OnSize(int width, int height) {
  if (List == nullptr) return;
  ::MoveWindow(List, 0, 0, width, height, TRUE);
  dragged_ = false;  // the list changed size: the widths are shared out anew
  ShareOutWidth();
}

void TFormLog::OnCommand(int id) {
  if (id == IDM_FILE_OPEN) MenuFileOpenClick();
  if (id == IDM_FILE_EXIT) MenuFileExitClick();
}

bool TFormLog::OnSetCursor() {
  if (!waiting_) return false;
  ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  return true;
}

LRESULT TFormLog::OnNotify(const NMHDR& header) {
  if (List == nullptr) return 0;
  if (header.hwndFrom == ListView_GetHeader(List)) {
    // A width that changes while the share-out is not setting it was dragged.
    if (header.code == HDN_ITEMCHANGEDW || header.code == HDN_ITEMCHANGEDA) {
      const auto& change = reinterpret_cast<const NMHEADERW&>(header);
      if (!sharing_ && change.pitem != nullptr && (change.pitem->mask & HDI_WIDTH) != 0) dragged_ = true;
    }
    return 0;
  }
  if (header.hwndFrom != List) return 0;
  switch (header.code) {
    case LVN_GETDISPINFOW: {
      LVITEMW& item = const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header)).item;
      if ((item.mask & LVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0 && item.iItem >= 0 &&
          item.iItem < rows_.Rows() && item.iSubItem >= 0 && item.iSubItem < RowTexts::Columns) {
        shown_ = WithControlMarks(rows_.Text(item.iItem, item.iSubItem));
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
        const int focused = ListView_GetNextItem(List, -1, LVNI_FOCUSED);
        if (focused >= 0) ListView_EditLabel(List, focused);
      }
      return 0;
    case LVN_BEGINLABELEDITW: {
      // The edit starts from the text the row holds, not from its visible marks.
      const int row = reinterpret_cast<const NMLVDISPINFOW&>(header).item.iItem;
      if (row >= 0 && row < rows_.Rows()) {
        const std::u16string text(rows_.Text(row, 0));
        ::SetWindowTextW(ListView_GetEditControl(List), Wide(text));
      }
      return FALSE;
    }
    case LVN_ENDLABELEDITW: {
      const LVITEMW& item = reinterpret_cast<const NMLVDISPINFOW&>(header).item;
      if (item.pszText != nullptr && item.iItem >= 0 && item.iItem < rows_.Rows()) {
        rows_.EditFirstCell(item.iItem, Utf16(item.pszText));  // what the row shows; never the store
        ListView_RedrawItems(List, item.iItem, item.iItem);
      }
      return FALSE;
    }
    default: return 0;
  }
}

// The data columns are drawn here: a text that does not fit is shortened in the middle, so a path
// keeps its root and its file name. "Aktion" is left to the list (shortened at the end).
LRESULT TFormLog::OnCustomDraw(NMLVCUSTOMDRAW& draw) {
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      const int row = static_cast<int>(draw.nmcd.dwItemSpec);
      const int column = draw.iSubItem;
      if (column == 0 || row < 0 || row >= rows_.Rows()) return CDRF_DODEFAULT;
      RECT cell{};
      ListView_GetSubItemRect(List, row, column, LVIR_BOUNDS, &cell);
      const HDC dc = draw.nmcd.hdc;
      ::FillRect(dc, &cell, ::GetSysColorBrush(COLOR_WINDOW));
      const HGDIOBJ old = ::SelectObject(dc, font_.get());
      ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
      ::SetBkMode(dc, TRANSPARENT);
      cell.left += CellMargin;
      cell.right -= CellMargin;
      const std::u16string text = ElideMiddle(dc, WithControlMarks(rows_.Text(row, column)),
                                              static_cast<int>(cell.right - cell.left));
      ::DrawTextW(dc, Wide(text), static_cast<int>(text.size()), &cell,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
      ::SelectObject(dc, old);
      return CDRF_SKIPDEFAULT;
    }
    default: return CDRF_DODEFAULT;
  }
}

void TFormLog::FormCreate() { InitLogStore(); }

void TFormLog::FormClose() { DoneLogStore(); }

void TFormLog::MenuFileOpenClick() {
  if (!OD.Execute(Handle)) return;
  LoadLog(OD.FileName());
  FillList();
}

void TFormLog::MenuFileExitClick() { ::SendMessageW(Handle, WM_CLOSE, 0, 0); }

void TFormLog::LoadLog(const std::wstring& fileName) {
  (void)LoadLogIntoStore(Utf16ToUtf8(Utf16(fileName)));  // silent: the list shows what the store holds
}

void TFormLog::FillList() {
  TWaitCursor wait(*this);  // declared first, so that it is reset after the list has been redrawn
  TListUpdate update(*this);
  rows_.Clear();
  ListView_SetItemCountEx(List, 0, 0);
  wait.Set();
  rows_.AddStoreEntries(timeSeparator_);
}

}  // namespace tvl
