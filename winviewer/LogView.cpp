#include "LogView.h"

#include <commctrl.h>

#include <cstring>
#include <new>

#include "resources/resource.h"
#include "tvl/Data.h"
#include "tvl/FailureMessage.h"
#include "tvl/Messages.h"
#include "tvl/LogReader.h"
#include "tvl/System.h"
#include "tvl/Utf.h"

namespace tvl {

TFormLog* FormLog = nullptr;

namespace {

constexpr const wchar_t* WindowClass = L"TFormLog";

// The resolution a window is laid out for: its monitor's (Windows 10 1607 on), else the system's.
int WindowDpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow != nullptr) {
    if (const UINT dpi = getDpiForWindow(window); dpi != 0) return static_cast<int>(dpi);
  }
  const int dpi = ::GetDeviceCaps(WindowDC(nullptr).get(), LOGPIXELSY);
  return dpi > 0 ? dpi : 96;
}

}  // namespace


// Shows the wait cursor over the program's windows from Set() until this object goes; then the
// window under the mouse chooses its cursor again, as a mouse move would make it do.
class TWaitCursor {
 public:
  explicit TWaitCursor(TFormLog& form) : form_(form) {}
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
  ~TWaitCursor() {
    if (!form_.waiting_) return;
    form_.waiting_ = false;
    POINT at{};
    const HWND under = ::GetCursorPos(&at) ? ::WindowFromPoint(at) : nullptr;
    if (under != nullptr && ::GetWindowThreadProcessId(under, nullptr) == ::GetCurrentThreadId()) {
      const LPARAM point = MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
      const LRESULT hit = ::SendMessageW(under, WM_NCHITTEST, 0, point);
      ::SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                     MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
    } else {
      ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    }
  }
  void Set() {
    form_.waiting_ = true;  // WM_SETCURSOR keeps it while the rebuild runs
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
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
  // Position and size are the system's choice: the designed size is not imposed.
  const HWND window =
      ::CreateWindowExW(0, WindowClass, ApplicationTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, menu, instance, form.get());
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
    form->List.Forget();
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
    case WM_SIZE: OnSize(w, LOWORD(l), HIWORD(l)); return 0;
    case WM_DPICHANGED: OnDpiChanged(HIWORD(w), *reinterpret_cast<const RECT*>(l)); return 0;
    case WM_COMMAND: OnCommand(LOWORD(w)); return 0;
    case WM_NOTIFY: return OnNotify(*reinterpret_cast<const NMHDR*>(l));
    case WM_SETCURSOR:
      if (OnSetCursor()) return TRUE;
      break;
    case WM_SETFOCUS:
      if (List.Handle != nullptr) ::SetFocus(List.Handle);
      return 0;
    case WM_SETTINGCHANGE:
      // Changed regional settings: the next rebuild uses the separator they give now.
      if (l != 0 && std::wcscmp(reinterpret_cast<const wchar_t*>(l), L"intl") == 0) TakeTextPolicy();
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
  OD.SetFilter(L"" TVL_LOG_FILTER);
  OD.SetDefaultExt(L".TVL");
  TakeTextPolicy();
  dpi_ = WindowDpi(Handle);
  if (!List.Create(Handle, dpi_)) return -1;  // no window without its list
  try {
    FormCreate();
  } catch (...) {
    HandleException(Handle);  // the window is still created and shown
  }
  return 0;
}

void TFormLog::TakeTextPolicy() {
  // The entries' texts are in the system's ANSI code page; the program's own stay Windows-1252.
  // What the system decides never fails.
  const TextPolicy policy = *ChooseTextPolicy({});
  List.SetEntryCodePage(*policy.entries);
  timeSeparator_ = policy.timeSeparator;
}

void TFormLog::OnSize(WPARAM kind, int width, int height) {
  // A minimised window keeps its list as it was; a restore to the same size changes nothing.
  if (List.Handle == nullptr || kind == SIZE_MINIMIZED) return;
  List.Resize(width, height);
}

// The window moved to a screen of another resolution: it takes the size the system suggests, and
// the font, the margins and the widths follow the new resolution.
void TFormLog::OnDpiChanged(int dpi, const RECT& suggested) {
  dpi_ = dpi;
  List.SetDpi(dpi);
  ::SetWindowPos(Handle, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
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

LRESULT TFormLog::OnNotify(const NMHDR& header) { return List.OnNotify(header); }

void TFormLog::FormCreate() { InitLogStore(); }

void TFormLog::FormClose() { DoneLogStore(); }

void TFormLog::MenuFileOpenClick() {
  if (!OD.Execute(Handle)) return;
  LoadLog(OD.FileName());
  FillList();
}

void TFormLog::MenuFileExitClick() { ::SendMessageW(Handle, WM_CLOSE, 0, 0); }

void TFormLog::LoadLog(const std::wstring& fileName) {
  // Silent: the list shows what the store holds. Memory that runs out here fails the load, as any
  // other failure does. The name passes to the system as the dialog gave it, even one that is not
  // valid UTF-16.
  try {
    (void)LoadLogIntoStore(Utf16ToWtf8(Utf16(fileName)));
  } catch (const std::bad_alloc&) {
  }
}

void TFormLog::FillList() {
  TWaitCursor wait(*this);  // declared first, so that it is reset after the rebuild has ended
  TLogList::Rebuild rebuild(List);  // empties the list; shows the rows when it goes
  wait.Set();
  rebuild.Rows().AddStoreEntries(timeSeparator_);
}

}  // namespace tvl
