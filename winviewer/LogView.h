// Module LogView of the Windows viewer: the main window TFormLog with its menu, file-open dialog
// and report list, on the Windows API and the common controls. The window's procedure, menu and
// commands are in LogView.cpp, the list's columns, widths and drawing in LogList.cpp.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Handles.h"
#include "OpenDialog.h"
#include "tvl/TextPolicy.h"
#include "tvl/ControlMarks.h"
#include "tvl/RowTexts.h"

namespace tvl {

// UTF-16 as the wide Windows API takes and gives it.
inline const wchar_t* Wide(std::u16string_view text) { return reinterpret_cast<const wchar_t*>(text.data()); }
inline std::u16string Utf16(std::wstring_view text) { return {text.begin(), text.end()}; }

// The application title: the task bar text and the caption of every message box.
inline constexpr const wchar_t* ApplicationTitle = L"Tarvok Install Protokollbetrachter";

// Shows the failure being handled (call from a catch block) in an error box over owner: error
// icon, the application title as caption, the failure's message as text. Never throws. When memory
// has run out so far that an ordinary box cannot be made, the system's low-memory box (hand icon,
// system modal) shows the message; a program without a console has nowhere else to say it.
void HandleException(HWND owner) noexcept;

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
  HWND List = nullptr;

  // Event handlers.
  void FormCreate();
  void FormClose();
  void MenuFileOpenClick();
  void MenuFileExitClick();

  // What the list holds, the separator the next rebuild passes on, whether the wait cursor shows,
  // the resolution the window is laid out for, and the code page of the entries' texts (for tests).
  const RowTexts& Rows() const { return rows_; }
  char TimeSeparator() const { return timeSeparator_; }
  bool WaitCursorShown() const { return waiting_; }
  int ActionNeed() const { return actionNeed_; }
  int Dpi() const { return dpi_; }
  const CodePage& EntryCodePage() const { return rows_.EntryCodePage(); }
  // The font that draws the marks' brackets where the list's font lacks them (empty: the list's
  // font), and what a data cell shows at its column's width.
  const std::wstring& MarkBracketFace() const { return markFace_; }
  std::u16string CellShown(int row, int column) const;
  // Gives the list font and, where markFont is not null, the font of the marks' brackets, in
  // place of those the window chose (for tests that compare the list with the system's drawing).
  void UseFonts(UniqueFont font, UniqueFont markFont);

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

  // The list (LogList.cpp).
  static LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM w, LPARAM l, UINT_PTR id, DWORD_PTR self);
  // False when the system cannot make the list or its font.
  bool CreateList();
  bool SetListFont();
  void ChooseMarkFont();
  void MeasureActionNeed();
  // Shares the list's width out among the columns: the room of its client area now, or room.
  void ShareOutWidth(std::optional<int> room = std::nullopt);
  int ClientWidthFor(int rows) const;
  void OnListClientSize(int width);
  void OnColumnWidthChanged();
  LRESULT OnListNotify(const NMHDR& header);
  LRESULT OnCustomDraw(NMLVCUSTOMDRAW& draw);
  std::u16string ShownInCell(HDC dc, int row, int column, int width) const;
  // A length designed at 96 pixels per inch, at the window's resolution.
  int Scaled(int designed) const { return ::MulDiv(designed, dpi_, 96); }

  friend class TWaitCursor;
  friend class TListUpdate;
  // Grants tools that time the window (the benchmarks) its private operations.
  friend struct TFormLogInternals;

  RowTexts rows_;
  std::u16string shown_;  // the text a row's cell shows, handed to the list
  UniqueFont font_;
  UniqueFont markFont_;  // draws the brackets of the marks where font_ lacks them
  std::wstring markFace_;
  int dpi_ = 96;
  char timeSeparator_ = ':';
  bool waiting_ = false;
  bool closed_ = false;
  bool sharing_ = false;   // ShareOutWidth is setting the widths
  bool updating_ = false;  // a rebuild is under way, not drawn
  bool dragged_ = false;  // a width was changed otherwise since the list last changed size
  int sharedWidth_ = -1;  // the list's client width at the last share-out
  int actionNeed_ = 0;
};

// Keeps the list from redrawing during a rebuild; when it goes, the list shows its rows, scrolled
// to the top with no row selected, its undragged widths shared out for the room the rows leave,
// and is redrawn once.
class TListUpdate {
 public:
  explicit TListUpdate(TFormLog& form);
  ~TListUpdate();
  TListUpdate(const TListUpdate&) = delete;
  TListUpdate& operator=(const TListUpdate&) = delete;

 private:
  TFormLog& form_;
};

// The one main window, from its creation on.
extern TFormLog* FormLog;

}  // namespace tvl
