// Module LogView of the Windows viewer: the main window TFormLog with its menu, file-open dialog
// and report list (TLogList, LogList.h), on the Windows API and the common controls.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <string_view>

#include "ErrorBox.h"
#include "LogList.h"
#include "OpenDialog.h"
#include "tvl/WindowsNames.h"

namespace tvl {

class TFormLog {
 public:
  // Registers the window class "TFormLog" (once per process).
  static bool RegisterWindowClass(HINSTANCE instance);

  // Creates the window, still hidden, where and as large as the system chooses; its creation
  // raises FormCreate. Null when the system cannot make the window.
  static std::unique_ptr<TFormLog> Create(HINSTANCE instance);

  TFormLog(const TFormLog&) = delete;
  TFormLog& operator=(const TFormLog&) = delete;
  ~TFormLog();  // destroys the window if it is still there

  // Parts. The window owns them.
  HWND Handle = nullptr;
  HMENU MainMenu = nullptr;
  TOpenDialog OD;
  TLogList List;

  // Event handlers.
  void FormCreate();
  void FormClose();
  void MenuFileOpenClick();
  void MenuFileExitClick();

  // The separator the next rebuild passes on, whether the wait cursor shows, and the resolution
  // the window is laid out for (for tests).
  char TimeSeparator() const { return timeSeparator_; }
  bool WaitCursorShown() const { return waiting_; }
  int Dpi() const { return dpi_; }

 private:
  TFormLog() = default;

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Dispatch(UINT message, WPARAM w, LPARAM l);
  LRESULT OnCreate();
  void OnSize(WPARAM kind, int width, int height);
  void OnDpiChanged(int dpi, const RECT& suggested);
  void OnCommand(int id);
  LRESULT OnNotify(const NMHDR& header);
  bool OnSetCursor();
  // Takes the text policy of the system: the entries' code page for the rows, and the time
  // separator as the regional settings give it now.
  void TakeTextPolicy();

  // Loads a file into the store and ignores what the load says; the rebuild shows the outcome.
  void LoadLog(const std::wstring& fileName);
  // Rebuilds List from the store, one row per shown entry.
  void FillList();

  friend class TWaitCursor;
  // Grants tools that time the window (the benchmarks) its private operations.
  friend struct TFormLogInternals;

  int dpi_ = 96;
  char timeSeparator_ = ':';
  bool waiting_ = false;
  bool closed_ = false;
};

// The one main window, from its creation on.
extern TFormLog* FormLog;

}  // namespace tvl
