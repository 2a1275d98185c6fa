// The main window's report list: a virtual list view that shows the rows of the log store in three
// columns ("Aktion", "Daten (1)", "Daten (2)"), shares its width out among them, draws the data
// cells itself (shortened by the rule both viewers share, with visible marks for control
// characters) and lets the first cell be edited in place.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>

#include <array>
#include <optional>
#include <string>

#include "Handles.h"
#include "tvl/RowTexts.h"
#include "tvl/TextPolicy.h"

namespace tvl {

class TLogList {
 public:
  TLogList() = default;
  TLogList(const TLogList&) = delete;
  TLogList& operator=(const TLogList&) = delete;

  // The list view; null before Create and once the window that holds it is gone.
  HWND Handle = nullptr;

  // Makes the list over the whole client area of parent, laid out for dpi pixels per inch. False
  // when the system cannot make the list or its font (nothing of it is left then).
  bool Create(HWND parent, int dpi);
  // The window that holds it is being destroyed.
  void Forget() { Handle = nullptr; }

  // The list takes size (the client size of the window that holds it). A size it has already
  // changes nothing.
  void Resize(int width, int height);
  // The window moved to a screen of dpi pixels per inch: the font, margins and widths follow.
  void SetDpi(int dpi);
  // What the list tells the window that holds it (WM_NOTIFY); the answer for the list.
  LRESULT OnNotify(const NMHDR& header);

  // A scroll bar as the list has it: shown or not, its range, page and place.
  struct ScrollBar {
    bool shown = false;
    int min = 0, max = 0;
    UINT page = 0;
    int position = 0;
    friend bool operator==(const ScrollBar&, const ScrollBar&) = default;
  };
  struct ScrollBars {
    ScrollBar horizontal, vertical;
    friend bool operator==(const ScrollBars&, const ScrollBars&) = default;
  };

  // A rebuild: the rows emptied when it begins, added through Rows() while it lasts, and shown
  // when it ends, scrolled to the top with no row selected, the undragged widths shared out for
  // the room the rows leave, and drawn once by the next paint.
  class Rebuild {
   public:
    explicit Rebuild(TLogList& list);
    ~Rebuild();
    Rebuild(const Rebuild&) = delete;
    Rebuild& operator=(const Rebuild&) = delete;
    RowTexts& Rows() { return list_.rows_; }

   private:
    TLogList& list_;
    ScrollBars bars_;  // the scroll bars before
  };

  // What the list holds, and in which code page the entries' texts are read.
  const RowTexts& Rows() const { return rows_; }
  void SetEntryCodePage(const CodePage& page) { rows_.SetEntryCodePage(page); }
  // The width "Aktion" needs for its widest text, margins included.
  int ActionNeed() const { return actionNeed_; }
  // The font that draws the marks' brackets where the list's font lacks them (empty: the list's
  // font), and what a data cell shows at its column's width.
  const std::wstring& MarkBracketFace() const { return markFace_; }
  std::u16string CellShown(int row, int column) const;
  // Gives the list font and, where markFont is not null, the font of the marks' brackets, in
  // place of those the list chose (for tests that compare the list with the system's drawing).
  void UseFonts(UniqueFont font, UniqueFont markFont);

 private:
  static LRESULT CALLBACK Proc(HWND list, UINT message, WPARAM w, LPARAM l, UINT_PTR id, DWORD_PTR self);
  bool SetFont();
  // Draws the rows and the header over them, and puts them on the screen at once; false where it
  // cannot.
  bool DrawAtOnce();
  // Draws the frame and the scroll bars now, the client area left as it is.
  void DrawFrame();
  // Which scroll bars the list has, and each one's range, page and place.
  ScrollBars Bars() const;
  void TakeFont(UniqueFont font);
  void ChooseMarkFont();
  void MeasureActionNeed();
  void MeasureRowHeight();
  // Shares the list's width out among the columns: the room of its client area now, or room.
  void ShareOutWidth(std::optional<int> room = std::nullopt);
  int ClientWidthFor(int rows) const;
  void OnClientSize(int width);
  void OnColumnWidthChanged();
  LRESULT OnCustomDraw(NMLVCUSTOMDRAW& draw);
  std::u16string ShownInCell(HDC dc, int row, int column, int width) const;
  // A length designed at 96 pixels per inch, at the list's resolution.
  int Scaled(int designed) const { return ::MulDiv(designed, dpi_, 96); }

  RowTexts rows_;
  std::u16string shown_;  // the text a row's cell shows, handed to the list
  UniqueFont font_;
  UniqueFont markFont_;  // draws the brackets of the marks where font_ lacks them
  std::wstring markFace_;
  int dpi_ = 96;
  bool sharing_ = false;   // ShareOutWidth is setting the widths
  bool updating_ = false;  // a rebuild is under way
  bool dragged_ = false;   // a width was changed otherwise since the list last changed size
  int sharedWidth_ = -1;   // the list's client width at the last share-out
  int actionNeed_ = 0;
  int rowHeight_ = 0;
};

}  // namespace tvl
