// Module LogView of the Windows viewer: the main window TFormLog with its menu, file-open dialog
// and report list, on the Windows API and the common controls.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>

#include "Handles.h"
#include "OpenDialog.h"
#include "tvl/RowTexts.h"

namespace tvl {

// The application title: the task bar text and the caption of every message box.
inline constexpr const wchar_t* ApplicationTitle = L"Tarvok Install Protokollbetrachter";

// Shows the failure being handled (call from a catch block) in an error box over owner: error
// icon, the application title as caption, the failure's message as text. Never throws; when the
// box cannot be shown, the message goes to stderr.
void HandleException(HWND owner) noexcept;

class TFormLog {
 public:
  // Registers the window class "TFormLog" (once per process).
  static bool RegisterWindowClass(HINSTANCE instance);

  // Creates the window, still hidden, at the designed outer size and the system's position; its
  // creation raises FormCreate. Null when the system cannot make the window.
  static std::unique_ptr<TFormLog> Create(HINSTANCE instance);

  TFormLog(const TFormLog&) = delete;
  TFormLog& operator=(const TFormLog&) = delete;
  ~TFormLog();  // destroys the window if it is still there

  // Parts. The window owns them.
  HWND Handle = nullptr;
  HMENU MainMenu = nullptr;
  TOpenDialog OD;
  HWND List = nullptr;

  // Event handlers.
  void FormCreate();
  void FormClose();
  void MenuFileOpenClick();
  void MenuFileExitClick();

  // What the list holds, the separator the next rebuild passes on, and whether the wait cursor
  // shows (for tests).
  const RowTexts& Rows() const { return rows_; }
  char TimeSeparator() const { return timeSeparator_; }
  bool WaitCursorShown() const { return waiting_; }
  int ActionNeed() const { return actionNeed_; }

 private:
  TFormLog() = default;

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Dispatch(UINT message, WPARAM w, LPARAM l);
  LRESULT OnCreate();
  void OnSize(int width, int height);
  void OnCommand(int id);
  LRESULT OnNotify(const NMHDR& header);
  LRESULT OnCustomDraw(NMLVCUSTOMDRAW& draw);
  bool OnSetCursor();

  // Loads a file into the store and ignores what the load says; the rebuild shows the outcome.
  void LoadLog(const std::wstring& fileName);
  // Rebuilds List from the store, one row per shown entry.
  void FillList();

  void CreateList();
  void MeasureActionNeed();
  void ShareOutWidth();

  friend class TWaitCursor;
  friend class TListUpdate;

  RowTexts rows_;
  std::u16string shown_;  // the text a row's cell shows, handed to the list
  UniqueFont font_;
  char timeSeparator_ = ':';
  bool waiting_ = false;
  bool closed_ = false;
  bool sharing_ = false;  // ShareOutWidth is setting the widths
  bool dragged_ = false;  // a width was changed otherwise since the list last changed size
  int sharedWidth_ = -1;  // the list's client width at the last share-out
  int actionNeed_ = 0;
};

// The one main window, from its creation on.
extern TFormLog* FormLog;

}  // namespace tvl
