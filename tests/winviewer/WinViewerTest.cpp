// The Windows viewer's real window, menu, dialog and list, driven in-process under Wine.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <usp10.h>

#include <algorithm>
#include <cwchar>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "CellText.h"
#include "LocaleTexts.h"
#include "LogView.h"
#include "LogWriter.h"
#include "SampleLog.h"
#include "VersionInfo.h"
#include "resources/resource.h"
#include "tvl/ColumnLayout.h"
#include "tvl/ControlMarks.h"
#include "tvl/TextPolicy.h"
#include "tvl/EntryPresentation.h"
#include "tvl/FailureMessage.h"
#include "tvl/System.h"
#include "tvl/Utf.h"
#include "tvl/Version.h"

// The next operator new of this many bytes fails (0: none): memory running out at one place.
static std::size_t failNextNewOfSize = 0;

void* operator new(std::size_t size) {
  if (failNextNewOfSize != 0 && size == failNextNewOfSize) {
    failNextNewOfSize = 0;
    throw std::bad_alloc();
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
// These replace the library's: what they release came from malloc above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace tvl {
namespace {

using testing::BuildContent;
using testing::MakeEntry;
using testing::TempDir;
using testing::Wrap;

std::wstring W(std::u16string_view s) { return {s.begin(), s.end()}; }

std::wstring WindowsName(const std::string& path) {
  std::wstring w(path.begin(), path.end());  // the test paths are ASCII
  std::replace(w.begin(), w.end(), L'/', L'\\');
  return w;
}

std::wstring WindowText(HWND window) {
  wchar_t buffer[1024] = {};
  ::GetWindowTextW(window, buffer, 1024);
  return buffer;
}

std::wstring ClassOf(HWND window) {
  wchar_t buffer[256] = {};
  ::GetClassNameW(window, buffer, 256);
  return buffer;
}

// Handles the messages that are waiting, as the message loop would.
void Pump() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

// Answers the modal windows that the code under test opens, from a timer that runs inside their
// message loops: the next file dialog gets a name (or is cancelled for an empty one), and every
// message box is recorded and closed.
class ModalDriver {
 public:
  ModalDriver() {
    current_ = this;
    timer_ = ::SetTimer(nullptr, 0, 20, &ModalDriver::Tick);
  }
  ~ModalDriver() {
    ::KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  void Answer(const std::wstring& name) { answers_.push_back(name); }
  // Runs right before the next name is accepted.
  void (*beforeAccept)() = nullptr;

  std::vector<std::wstring> boxTexts, boxTitles, nameBoxTexts;
  std::vector<bool> boxSystemModal;
  bool waitingAtBox = false;

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (current_ != nullptr) current_->Poll();
  }

  static std::wstring BoxText(HWND box) {
    std::wstring longest;
    ::EnumChildWindows(
        box,
        [](HWND child, LPARAM out) -> BOOL {
          const std::wstring text = WindowText(child);
          auto& best = *reinterpret_cast<std::wstring*>(out);
          if (ClassOf(child) == L"Static" && text.size() > best.size()) best = text;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&longest));
    return longest;
  }

  void Poll() {
    std::vector<HWND> dialogs;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM out) -> BOOL {
          if (::IsWindowVisible(window) && ClassOf(window) == L"#32770") {
            reinterpret_cast<std::vector<HWND>*>(out)->push_back(window);
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&dialogs));
    for (const HWND dialog : dialogs) {
      if (WindowText(dialog) == ApplicationTitle) {
        boxTitles.push_back(WindowText(dialog));
        boxTexts.push_back(BoxText(dialog));
        boxSystemModal.push_back((::GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
        waitingAtBox = FormLog != nullptr && FormLog->WaitCursorShown();
        ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
      } else if (!answers_.empty()) {
        const std::wstring name = answers_.front();
        answers_.pop_front();
        HWND box = ::GetDlgItem(dialog, edt1);
        if (box == nullptr) box = ::GetDlgItem(dialog, cmb13);
        nameBoxTexts.push_back(box != nullptr ? WindowText(box) : L"?");
        if (name.empty()) {
          ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        } else {
          if (box != nullptr) ::SetWindowTextW(box, name.c_str());
          if (beforeAccept != nullptr) std::exchange(beforeAccept, nullptr)();
          ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        }
      }
    }
  }

  static inline ModalDriver* current_ = nullptr;
  UINT_PTR timer_ = 0;
  std::deque<std::wstring> answers_;
};

std::vector<TLogEntry> Entries(int n, const std::string& tag) {
  std::vector<TLogEntry> v;
  for (int i = 0; i < n; ++i) {
    v.push_back(MakeEntry(lkFileCreated, "C:\\" + tag + "\\Datei " + std::to_string(i) + ".dll"));
  }
  return v;
}

class WinViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&controls);
    ASSERT_TRUE(TFormLog::RegisterWindowClass(instance));
    form = TFormLog::Create(instance);
    ASSERT_NE(form, nullptr);
    FormLog = form.get();
    ::ShowWindow(form->Handle, SW_SHOW);
    ::UpdateWindow(form->Handle);
    Pump();
  }
  void TearDown() override {
    form.reset();
    DoneLogStore();
    Pump();
  }

  // The open command, as the menu gives it, with the given answer for the dialog ("" cancels).
  void Open(const std::wstring& name) {
    driver.Answer(name);
    ::SendMessageW(form->Handle, WM_COMMAND, MAKEWPARAM(IDM_FILE_OPEN, 0), 0);
    Pump();
  }
  void Open(const std::string& path) { Open(WindowsName(path)); }

  std::string WriteLog(const std::string& name, const std::vector<TLogEntry>& entries) {
    return dir.Write(name, Wrap(BuildContent(entries)));
  }

  int RowCount() const { return ListView_GetItemCount(form->List.Handle); }
  std::wstring Cell(int row, int column) const {
    wchar_t buffer[1024] = {};
    ListView_GetItemText(form->List.Handle, row, column, buffer, 1024);
    return buffer;
  }
  int Selected() const { return ListView_GetNextItem(form->List.Handle, -1, LVNI_SELECTED); }
  int ColumnWidth(int c) const { return ListView_GetColumnWidth(form->List.Handle, c); }
  int ClientWidth() const {
    RECT r{};
    ::GetClientRect(form->List.Handle, &r);
    return r.right;
  }
  int WidthSum() const { return ColumnWidth(0) + ColumnWidth(1) + ColumnWidth(2); }
  std::vector<int> Widths() const { return {ColumnWidth(0), ColumnWidth(1), ColumnWidth(2)}; }
  bool ScrollBar(LONG_PTR bar) const { return (::GetWindowLongPtrW(form->List.Handle, GWL_STYLE) & bar) != 0; }

  // What the list shows on screen: the pixels of its client area, once every paint that is due
  // has been done.
  std::vector<std::uint32_t> Picture() const {
    ::UpdateWindow(form->Handle);
    ::UpdateWindow(form->List.Handle);
    Pump();
    RECT r{};
    ::GetClientRect(form->List.Handle, &r);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = r.right;
    info.bmiHeader.biHeight = -r.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC screen = ::GetDC(form->List.Handle);
    const HDC memory = ::CreateCompatibleDC(screen);
    const HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, r.right, r.bottom, screen, 0, 0, SRCCOPY);
    ::GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> picture(
        pixels, pixels + static_cast<std::size_t>(r.right) * static_cast<std::size_t>(r.bottom));
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(form->List.Handle, screen);
    return picture;
  }
  // The same after the whole list has been painted anew.
  std::vector<std::uint32_t> FreshPicture() const {
    ::InvalidateRect(form->List.Handle, nullptr, TRUE);
    return Picture();
  }

  TempDir dir;
  ModalDriver driver;
  std::unique_ptr<TFormLog> form;
};

// Keeps a picture of width x height pixels (32 bits each, top row first) as a BMP at path.
void WriteBmp(const std::string& path, const std::vector<std::uint32_t>& picture, int width, int height) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = -height;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(picture.size() * 4);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size() * 4));
}

// A picture of what draw(dc, cell) draws in black on white into a cell of width x height pixels,
// with font selected. Kept as a BMP at path when that is not empty.
template <typename Draw>
std::vector<std::uint32_t> CellPicture(HFONT font, int width, int height, Draw&& draw, int margin = 4,
                                       const std::string& path = {}) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HDC screen = ::GetDC(nullptr);
  const HDC dc = ::CreateCompatibleDC(screen);
  const HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap);
  const HGDIOBJ oldFont = ::SelectObject(dc, font);
  RECT cell{0, 0, width, height};
  ::FillRect(dc, &cell, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  ::SetTextColor(dc, RGB(0, 0, 0));
  ::SetBkMode(dc, TRANSPARENT);
  cell.left += margin;
  draw(dc, cell);
  ::GdiFlush();
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  std::vector<std::uint32_t> picture(
      pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  if (!path.empty()) WriteBmp(path, picture, width, height);
  ::SelectObject(dc, oldFont);
  ::SelectObject(dc, oldBitmap);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
  return picture;
}

TEST_F(WinViewerTest, StartsEmptyWithItsSettings) {
  EXPECT_EQ(ClassOf(form->Handle), L"TFormLog");
  EXPECT_EQ(WindowText(form->Handle), ApplicationTitle);
  // The system chose the size: the same as it gives any new window whose size it chooses.
  RECT outer{}, chosen{};
  ::GetWindowRect(form->Handle, &outer);
  const HWND other = ::CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  ::GetWindowRect(other, &chosen);
  ::DestroyWindow(other);
  EXPECT_EQ(outer.right - outer.left, chosen.right - chosen.left);
  EXPECT_EQ(outer.bottom - outer.top, chosen.bottom - chosen.top);
  EXPECT_NE(::GetClassLongPtrW(form->Handle, GCLP_HICON), 0u);
  EXPECT_EQ(RowCount(), 0);
  EXPECT_NE(LogEntries, nullptr);

  wchar_t text[64];
  ::GetMenuStringW(form->MainMenu, 0, text, 64, MF_BYPOSITION);
  EXPECT_STREQ(text, L"&Datei");
  const HMENU file = ::GetSubMenu(form->MainMenu, 0);
  ASSERT_EQ(::GetMenuItemCount(file), 3);
  ::GetMenuStringW(file, 0, text, 64, MF_BYPOSITION);
  EXPECT_STREQ(text, L"\u00D6&ffnen\tStrg+O");
  EXPECT_EQ(::GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
  ::GetMenuStringW(file, 2, text, 64, MF_BYPOSITION);
  EXPECT_STREQ(text, L"&Beenden\tAlt+F4");

  const LONG_PTR style = ::GetWindowLongPtrW(form->List.Handle, GWL_STYLE);
  for (const LONG_PTR bit : {LVS_REPORT, LVS_SINGLESEL, LVS_EDITLABELS, LVS_OWNERDATA, LVS_NOSORTHEADER}) {
    EXPECT_EQ(style & bit, bit);
  }
  EXPECT_EQ(style & LVS_SHOWSELALWAYS, 0);
  const DWORD extended = ListView_GetExtendedListViewStyle(form->List.Handle);
  EXPECT_EQ(extended & (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_HEADERDRAGDROP),
            0u);
  const wchar_t* headers[] = {L"Aktion", L"Daten (1)", L"Daten (2)"};
  for (int c = 0; c < 3; ++c) {
    LVCOLUMNW column{};
    wchar_t header[32] = {};
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.pszText = header;
    column.cchTextMax = 32;
    ASSERT_TRUE(ListView_GetColumn(form->List.Handle, c, &column));
    EXPECT_STREQ(header, headers[c]);
    EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT);
  }
  // The list fills the client area.
  RECT client{}, list{};
  ::GetClientRect(form->Handle, &client);
  ::GetWindowRect(form->List.Handle, &list);
  EXPECT_EQ(list.right - list.left, client.right);
  EXPECT_EQ(list.bottom - list.top, client.bottom);
}

TEST_F(WinViewerTest, OpeningTheSampleListsEveryEntry) {
  Open(std::string(TVL_SOURCE_DIR "/examples/sample.TVL"));
  ASSERT_EQ(RowCount(), LogHeader.EntryCount);
  EXPECT_GT(RowCount(), 10);
  for (int i = 0; i < RowCount(); ++i) {
    const EntryTexts t = DescribeEntry(LogEntries[static_cast<std::size_t>(i)], form->TimeSeparator());
    EXPECT_EQ(Cell(i, 0), W(CodePage::Windows1252().ToUtf16(t.ActionText)));
    EXPECT_EQ(Cell(i, 1), W(CodePage::Windows1252().ToUtf16(t.DataText1)));
    EXPECT_EQ(Cell(i, 2), W(CodePage::Windows1252().ToUtf16(t.DataText2)));
  }
  EXPECT_EQ(Cell(8, 0), L"Registryschl\u00FCssel erstellt");
  EXPECT_EQ(WindowText(form->Handle), ApplicationTitle);
  EXPECT_FALSE(form->WaitCursorShown());
  EXPECT_EQ(Selected(), -1);
}

TEST_F(WinViewerTest, FullTableDamagedFileAndThreeAfterTen) {
  Open(WriteLog("full.TVL", Entries(MaxLogEntries, "voll")));
  EXPECT_EQ(RowCount(), 4096);
  EXPECT_EQ(Cell(4095, 1), L"C:\\voll\\Datei 4095.dll");
  Open(dir.Write("leer.TVL", {}));
  EXPECT_EQ(RowCount(), 0);
  Open(WriteLog("ten.TVL", Entries(10, "zehn")));
  EXPECT_EQ(RowCount(), 10);
  Open(WriteLog("three.TVL", Entries(3, "drei")));
  EXPECT_EQ(RowCount(), 3);
  EXPECT_EQ(Cell(2, 1), L"C:\\drei\\Datei 2.dll");
}

TEST_F(WinViewerTest, CancelKeepsRowsSelectionAndScroll) {
  Open(WriteLog("big.TVL", Entries(MaxLogEntries, "big")));
  ::SetFocus(form->List.Handle);
  ListView_SetItemState(form->List.Handle, 100, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(form->List.Handle, 2000, FALSE);
  Pump();
  const int top = ListView_GetTopIndex(form->List.Handle);
  EXPECT_GT(top, 1000);
  Open(std::wstring());
  EXPECT_EQ(RowCount(), MaxLogEntries);
  EXPECT_EQ(Selected(), 100);
  EXPECT_EQ(ListView_GetTopIndex(form->List.Handle), top);
}

TEST_F(WinViewerTest, MissingNameKeepsTheRowsAndTheDialogRemembersTheName) {
  const std::string ten = WriteLog("ten.TVL", Entries(10, "zehn"));
  Open(ten);
  ASSERT_EQ(RowCount(), 10);
  const std::wstring missing = WindowsName(dir.File("gibt-es-nicht.TVL"));
  Open(missing);
  EXPECT_EQ(RowCount(), 10);
  EXPECT_EQ(Cell(9, 1), L"C:\\zehn\\Datei 9.dll");
  Open(std::wstring());
  ASSERT_EQ(driver.nameBoxTexts.size(), 3u);
  EXPECT_EQ(driver.nameBoxTexts[0], L"");
  EXPECT_NE(driver.nameBoxTexts[1].find(L"ten.TVL"), std::wstring::npos);
  EXPECT_NE(driver.nameBoxTexts[2].find(L"gibt-es-nicht.TVL"), std::wstring::npos);
  EXPECT_NE(form->OD.FileName().find(L"gibt-es-nicht.TVL"), std::wstring::npos);
}

TEST_F(WinViewerTest, UndescribableDateStopsTheRebuildWithAnErrorBox) {
  std::vector<TLogEntry> entries = Entries(2, "ok");
  entries.push_back(testing::MakeFileBackup("C:\\kaputt.dll", std::numeric_limits<double>::infinity(), 5));
  entries.push_back(MakeEntry(lkDirCreated, "C:\\danach"));
  Open(WriteLog("date.TVL", entries));
  ASSERT_EQ(driver.boxTexts.size(), 1u);
  EXPECT_EQ(driver.boxTexts[0], L"Das Datum der Datei kann nicht umgewandelt werden: inf");
  EXPECT_EQ(driver.boxTitles[0], ApplicationTitle);
  EXPECT_FALSE(driver.waitingAtBox);  // the rebuild ended before the box came up
  EXPECT_EQ(RowCount(), 2);
  EXPECT_FALSE(form->WaitCursorShown());
  // The window goes on working.
  Open(WriteLog("three.TVL", Entries(3, "drei")));
  EXPECT_EQ(RowCount(), 3);
}

TEST_F(WinViewerTest, FirstCellEditsInPlaceUntilTheNextRebuild) {
  std::vector<TLogEntry> entries = Entries(5, "e");
  entries.push_back(MakeEntry(lkRegValueSet, "line1\nline2\tend", 0, "a\x1b[2Jb\x81"));
  const std::string path = WriteLog("e.TVL", entries);
  Open(path);
  // Control characters show as visible marks.
  EXPECT_EQ(Cell(5, 1), L"line1\u27E80A\u27E9line2\u27E809\u27E9end");
  EXPECT_EQ(Cell(5, 2), L"a\u27E81B\u27E9[2Jb\u27E881\u27E9");
  ::SetFocus(form->List.Handle);
  const HWND edit = ListView_EditLabel(form->List.Handle, 5);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(WindowText(edit), L"Registrywert gesetzt");  // the text the row holds
  ::SetWindowTextW(edit, L"Bearbeitet\tmit Tab");
  ::SetFocus(form->Handle);  // leaving the edit ends it
  Pump();
  EXPECT_EQ(W(std::u16string(form->List.Rows().Text(5, 0))), L"Bearbeitet\tmit Tab");
  EXPECT_EQ(Cell(5, 0), L"Bearbeitet\u27E809\u27E9mit Tab");
  EXPECT_EQ(LogEntries[5].Kind, lkRegValueSet);  // the store is untouched
  Open(path);
  EXPECT_EQ(Cell(5, 0), L"Registrywert gesetzt");
}

TEST_F(WinViewerTest, UndraggedWidthsFillTheRoomThatTheRowsLeave) {
  const int need = form->List.ActionNeed();
  EXPECT_GT(need, 100);
  EXPECT_EQ(ColumnWidth(0), std::min(need, ClientWidth() * 2 / 5));
  EXPECT_EQ(WidthSum(), ClientWidth());
  // A fresh window, then a log longer than one screen: the vertical scroll bar takes its room and
  // the columns share out what is left, so no horizontal scroll bar appears.
  Open(WriteLog("full.TVL", Entries(MaxLogEntries, "voll")));
  EXPECT_TRUE(ScrollBar(WS_VSCROLL));
  EXPECT_FALSE(ScrollBar(WS_HSCROLL));
  EXPECT_EQ(WidthSum(), ClientWidth());
  const int narrow = ClientWidth();
  // Back to an empty log: the room of the scroll bar goes back to the columns.
  Open(WriteLog("leer.TVL", {}));
  EXPECT_FALSE(ScrollBar(WS_VSCROLL));
  EXPECT_GT(ClientWidth(), narrow);
  EXPECT_EQ(WidthSum(), ClientWidth());
}

// What the list does once a rebuild has begun to change its rows (what the dialog's coming and
// going makes it paint before is none of the rebuild's): its paints, the scroll bars its frame
// takes on the way (each new frame drawn at once, before the rows are), and what it is told row
// by row.
struct ListWatch {
  bool rebuilding = false;
  int paints = 0;  // the times the list drew its rows (each begins with a custom-draw notice)
  std::vector<LONG_PTR> bars;  // WS_HSCROLL | WS_VSCROLL at each change of the frame
  int itemStateChanges = 0;

  static LRESULT CALLBACK Proc(HWND list, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR self) {
    auto& watch = *reinterpret_cast<ListWatch*>(self);
    if (message == LVM_SETITEMCOUNT) watch.rebuilding = true;
    if (!watch.rebuilding) return ::DefSubclassProc(list, message, w, l);
    if (message == WM_NCCALCSIZE && w != FALSE) {
      const LONG_PTR bars = ::GetWindowLongPtrW(list, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL);
      if (watch.bars.empty() || watch.bars.back() != bars) watch.bars.push_back(bars);
    }
    if (message == LVM_SETITEMSTATE) ++watch.itemStateChanges;
    return ::DefSubclassProc(list, message, w, l);
  }
  // On the window that holds the list, which it tells of each drawing of its rows.
  static LRESULT CALLBACK FormProc(HWND form, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR self) {
    auto& watch = *reinterpret_cast<ListWatch*>(self);
    if (message == WM_NOTIFY && watch.rebuilding) {
      const auto& draw = *reinterpret_cast<const NMLVCUSTOMDRAW*>(l);
      if (draw.nmcd.hdr.code == NM_CUSTOMDRAW && draw.nmcd.dwDrawStage == CDDS_PREPAINT) ++watch.paints;
    }
    return ::DefSubclassProc(form, message, w, l);
  }
};

// A rebuild draws its rows once: the scroll bars change once at most, never through a
// horizontal bar (the widths are set for the room the rows leave before they come), nothing is
// done row by row, and the widths fill the room. Both ways, a scroll bar that comes with the rows
// and one that goes; and from a list scrolled down with a row selected, which it leaves at the top
// with none.
TEST_F(WinViewerTest, ARebuildIsRedrawnOnce) {
  const std::string full = WriteLog("voll.TVL", Entries(MaxLogEntries, "voll"));
  const std::string few = WriteLog("wenig.TVL", Entries(3, "wenig"));
  for (const bool leftScrolledAndSelected : {false, true}) {
    for (const std::string& log : {full, few, full}) {
      SCOPED_TRACE(log + (leftScrolledAndSelected ? ", after scrolling and selecting" : ""));
      if (leftScrolledAndSelected) {
        ListView_SetItemState(form->List.Handle, RowCount() - 1, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
        ListView_EnsureVisible(form->List.Handle, RowCount() - 1, FALSE);
        Pump();
      }
      const bool barBefore = ScrollBar(WS_VSCROLL);
      ListWatch watch;
      ASSERT_TRUE(::SetWindowSubclass(form->List.Handle, &ListWatch::Proc, 7, reinterpret_cast<DWORD_PTR>(&watch)));
      ASSERT_TRUE(::SetWindowSubclass(form->Handle, &ListWatch::FormProc, 7, reinterpret_cast<DWORD_PTR>(&watch)));
      Open(log);
      ::RemoveWindowSubclass(form->List.Handle, &ListWatch::Proc, 7);
      ::RemoveWindowSubclass(form->Handle, &ListWatch::FormProc, 7);
      EXPECT_EQ(watch.paints, 1);
      for (const LONG_PTR bars : watch.bars) EXPECT_EQ(bars & WS_HSCROLL, 0) << "a horizontal bar on the way";
      EXPECT_LE(watch.bars.size(), barBefore == (log == full) ? 0u : 1u) << "the scroll bars came and went";
      EXPECT_EQ(watch.itemStateChanges, 0);
      EXPECT_FALSE(::GetUpdateRect(form->List.Handle, nullptr, FALSE)) << "a second paint is due";
      EXPECT_EQ(ScrollBar(WS_VSCROLL), log == full);
      EXPECT_EQ(WidthSum(), ClientWidth());
      EXPECT_EQ(ColumnWidth(0), std::min(form->List.ActionNeed(), ClientWidth() * 2 / 5));
      EXPECT_EQ(ListView_GetTopIndex(form->List.Handle), 0);
      EXPECT_EQ(Selected(), -1);
      EXPECT_EQ(ListView_GetNextItem(form->List.Handle, -1, LVNI_FOCUSED), -1);
    }
  }
}

TEST_F(WinViewerTest, ADraggedWidthLastsUntilTheListChangesSize) {
  ListView_SetColumnWidth(form->List.Handle, 0, ColumnWidth(0) + 60);  // the header tells it as for a drag
  const std::vector<int> dragged = Widths();
  const std::string full = WriteLog("full.TVL", Entries(MaxLogEntries, "voll"));
  const std::string empty = WriteLog("leer.TVL", {});
  Open(full);  // rebuilds that bring a scroll bar and take it away again
  EXPECT_EQ(Widths(), dragged);
  Open(empty);
  EXPECT_EQ(Widths(), dragged);
  // A minimise is no size change of the list, and a restore to the same size changes no width.
  RECT before{};
  ::GetWindowRect(form->List.Handle, &before);
  ::ShowWindow(form->Handle, SW_MINIMIZE);
  Pump();
  EXPECT_EQ(Widths(), dragged);
  ::ShowWindow(form->Handle, SW_RESTORE);
  Pump();
  RECT after{};
  ::GetWindowRect(form->List.Handle, &after);
  ASSERT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(Widths(), dragged);
  // A real size change shares the width out again.
  ::SetWindowPos(form->Handle, nullptr, 0, 0, 1200, 539, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  EXPECT_EQ(ColumnWidth(0), form->List.ActionNeed());
  EXPECT_EQ(WidthSum(), ClientWidth());
}

// Each data cell is shortened for its column's width, so after every width change each visible
// cell must show its text as fitted to its new width: what is on screen is a fresh paint.
TEST_F(WinViewerTest, AfterEveryWidthChangeTheScreenIsAFreshPaint) {
  Open(dir.Write("sample.TVL", testing::SampleFile()));
  ::SetWindowPos(form->Handle, nullptr, 0, 0, 556, 539, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  const struct {
    const char* change;
    void (*apply)(TFormLog&);
  } changes[] = {
      {"drag between Daten (1) and Daten (2)",
       [](TFormLog& f) { ListView_SetColumnWidth(f.List.Handle, 1, ListView_GetColumnWidth(f.List.Handle, 1) + 100); }},
      {"drag back",
       [](TFormLog& f) { ListView_SetColumnWidth(f.List.Handle, 1, ListView_GetColumnWidth(f.List.Handle, 1) - 150); }},
      {"resize",
       [](TFormLog& f) { ::SetWindowPos(f.Handle, nullptr, 0, 0, 800, 539, SWP_NOMOVE | SWP_NOZORDER); }},
      {"maximise", [](TFormLog& f) { ::ShowWindow(f.Handle, SW_MAXIMIZE); }},
      {"restore", [](TFormLog& f) { ::ShowWindow(f.Handle, SW_RESTORE); }},
      {"resolution",
       [](TFormLog& f) {
         RECT r{};
         ::GetWindowRect(f.Handle, &r);
         ::SendMessageW(f.Handle, WM_DPICHANGED, MAKEWPARAM(f.Dpi() * 3 / 2, f.Dpi() * 3 / 2),
                        reinterpret_cast<LPARAM>(&r));
       }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.change);
    (void)Picture();  // nothing left to paint before the change
    c.apply(*form);
    const std::vector<std::uint32_t> shown = Picture();
    EXPECT_TRUE(shown == FreshPicture());
  }
}

// Moved to a screen of another resolution, the window takes the rectangle the system suggests,
// and the font, the margins and the widths follow the new resolution.
TEST_F(WinViewerTest, AResolutionChangeScalesFontAndWidths) {
  const int dpi = form->Dpi();
  const int need = form->List.ActionNeed();
  RECT suggested{20, 30, 20 + 1000, 30 + 800};
  ::SendMessageW(form->Handle, WM_DPICHANGED, MAKEWPARAM(dpi * 3 / 2, dpi * 3 / 2),
                 reinterpret_cast<LPARAM>(&suggested));
  Pump();
  EXPECT_EQ(form->Dpi(), dpi * 3 / 2);
  RECT now{};
  ::GetWindowRect(form->Handle, &now);
  EXPECT_TRUE(::EqualRect(&now, &suggested));
  LOGFONTW font{};
  ASSERT_NE(
      ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(form->List.Handle, WM_GETFONT, 0, 0)), sizeof font, &font),
      0);
  EXPECT_EQ(font.lfHeight, -::MulDiv(8, dpi * 3 / 2, 72));
  EXPECT_NEAR(form->List.ActionNeed(), need * 3 / 2, need / 10);  // measured in the larger font
  EXPECT_EQ(ColumnWidth(0), std::min(form->List.ActionNeed(), ClientWidth() * 2 / 5));
  EXPECT_EQ(WidthSum(), ClientWidth());
}

// The window is laid out for its screen's resolution: Tahoma 8 pt at that resolution. Run under a
// display set to another resolution with TVL_EXPECT_DPI naming it.
TEST_F(WinViewerTest, LaidOutForTheScreensResolution) {
  if (const char* expected = std::getenv("TVL_EXPECT_DPI"); expected != nullptr) {
    EXPECT_EQ(form->Dpi(), std::atoi(expected));
  }
  LOGFONTW font{};
  ASSERT_NE(
      ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(form->List.Handle, WM_GETFONT, 0, 0)), sizeof font, &font),
      0);
  EXPECT_EQ(font.lfHeight, -::MulDiv(8, form->Dpi(), 72));
  EXPECT_STREQ(font.lfFaceName, L"Tahoma");
  // "Aktion" holds its widest caption in that font, with the margins scaled too.
  const HDC dc = ::GetDC(form->List.Handle);
  const HGDIOBJ old =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(form->List.Handle, WM_GETFONT, 0, 0)));
  SIZE widest{};
  const std::wstring caption = L"Sicherungskopie von Registryeintrag";
  ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &widest);
  ::SelectObject(dc, old);
  ::ReleaseDC(form->List.Handle, dc);
  EXPECT_GE(form->List.ActionNeed(), widest.cx + 2 * ::MulDiv(6, form->Dpi(), 96));
  ::SetWindowPos(form->Handle, nullptr, 0, 0, ::MulDiv(1200, form->Dpi(), 96), 600,
                 SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  EXPECT_EQ(ColumnWidth(0), form->List.ActionNeed());
}

// When the wait ends, the window under the mouse shows its own cursor at once: over a header
// divider the divider cursor, not the arrow.
TEST_F(WinViewerTest, AfterTheWaitTheWindowUnderTheMouseChoosesItsCursor) {
  const HWND header = ListView_GetHeader(form->List.Handle);
  RECT item{};
  ASSERT_TRUE(Header_GetItemRect(header, 0, &item));
  POINT divider{item.right, (item.top + item.bottom) / 2};
  ::ClientToScreen(header, &divider);
  ::SetCursorPos(divider.x, divider.y);
  Pump();
  ASSERT_EQ(::WindowFromPoint(divider), header);
  ::SendMessageW(header, WM_SETCURSOR, reinterpret_cast<WPARAM>(header), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  const HCURSOR dividerCursor = ::GetCursor();
  ASSERT_NE(dividerCursor, ::LoadCursorW(nullptr, IDC_ARROW));
  Open(WriteLog("ten.TVL", Entries(10, "zehn")));
  EXPECT_FALSE(form->WaitCursorShown());
  EXPECT_EQ(::GetCursor(), dividerCursor);
}

// Memory so short that not even an ordinary box can be made: the system's low-memory box (system
// modal) shows the message, since a program without a console has nowhere else to say it.
TEST_F(WinViewerTest, OutOfMemoryWithoutRoomForABoxShowsTheLowMemoryBox) {
  const auto report = [this] {
    try {
      throw std::bad_alloc();
    } catch (...) {
      HandleException(form->Handle);
    }
  };
  report();
  failure_detail::RoomForAMessageBox = []() noexcept { return false; };
  report();
  failure_detail::RoomForAMessageBox = []() noexcept { return true; };
  ASSERT_EQ(driver.boxTexts.size(), 2u);
  EXPECT_EQ(driver.boxTexts[0], L"Zu wenig Arbeitsspeicher");
  EXPECT_FALSE(driver.boxSystemModal[0]);
  EXPECT_EQ(driver.boxTexts[1], L"Zu wenig Arbeitsspeicher");
  EXPECT_EQ(driver.boxTitles[1], ApplicationTitle);
  EXPECT_TRUE(driver.boxSystemModal[1]);
}

// At the size the window is designed at, every file and key name of the sample reads whole.
TEST_F(WinViewerTest, SampleNamesReadWholeAtTheDesignedSize) {
  ::SetWindowPos(form->Handle, nullptr, 0, 0, 556, 539, SWP_NOMOVE | SWP_NOZORDER);
  Open(dir.Write("sample.TVL", testing::SampleFile()));
  int shortened = 0;
  for (int row = 0; row < RowCount(); ++row) {
    for (const int column : {1, 2}) {
      const std::u16string held(form->List.Rows().Text(row, column)), shown = form->List.CellShown(row, column);
      if (shown == held) continue;
      ++shortened;
      const std::size_t slash = held.rfind(u'\\');
      if (slash != std::u16string::npos) {
        EXPECT_TRUE(shown.size() > held.size() - slash && shown.ends_with(held.substr(slash)))
            << Utf16ToUtf8(held) << " -> " << Utf16ToUtf8(shown);
      }
    }
  }
  EXPECT_GT(shortened, 3);  // the designed size does shorten the sample's long paths
}

// The marks of control characters are the bracket form whatever the fonts (the control pictures
// are specks at the list's size), and the brackets, where the list's font lacks them, come from a
// font that has them.
TEST_F(WinViewerTest, MarksAreOnesTheFontCanShow) {
  const HDC dc = ::GetDC(form->List.Handle);
  const HGDIOBJ old =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(form->List.Handle, WM_GETFONT, 0, 0)));
  const auto has = [dc](const wchar_t* chars) {
    WORD glyphs[2] = {};
    ::GetGlyphIndicesW(dc, chars, 2, glyphs, GGI_MARK_NONEXISTING_GLYPHS);
    return glyphs[0] != 0xFFFF && glyphs[1] != 0xFFFF;
  };
  const bool brackets = has(L"\u27E8\u27E9");
  ::SelectObject(dc, old);
  ::ReleaseDC(form->List.Handle, dc);
  EXPECT_EQ(form->List.MarkBracketFace().empty(), brackets);
  if (!brackets) {
    LOGFONTW like{};
    wcsncpy(like.lfFaceName, form->List.MarkBracketFace().c_str(), LF_FACESIZE - 1);
    const HFONT font = ::CreateFontIndirectW(&like);
    const HDC screen = ::GetDC(nullptr);
    const HGDIOBJ was = ::SelectObject(screen, font);
    WORD glyphs[2] = {};
    ::GetGlyphIndicesW(screen, L"\u27E8\u27E9", 2, glyphs, GGI_MARK_NONEXISTING_GLYPHS);
    EXPECT_NE(glyphs[0], 0xFFFF);
    EXPECT_NE(glyphs[1], 0xFFFF);
    ::SelectObject(screen, was);
    ::ReleaseDC(nullptr, screen);
    ::DeleteObject(font);
  }
  // ESC, LF and a C1 control: three marks that differ, in the cell as drawn.
  Open(WriteLog("steuer.TVL", {MakeEntry(lkRegValueSet, "ESC\x1b LF\n C1\x81", 0, "")}));
  const std::u16string shown = form->List.CellShown(0, 1);
  EXPECT_EQ(shown, u"ESC\u27E81B\u27E9 LF\u27E80A\u27E9 C1\u27E881\u27E9");
}

// Memory that runs out inside a load fails the load, like any other failure: no box, and the
// rebuild runs, so the list shows what the store holds.
TEST_F(WinViewerTest, ALoadThatRunsOutOfMemoryFailsAndTheRebuildRuns) {
  Open(WriteLog("ten.TVL", Entries(10, "zehn")));
  ASSERT_EQ(RowCount(), 10);
  driver.beforeAccept = [] { failNextNewOfSize = 65536; };  // the loader's input buffer
  Open(WriteLog("three.TVL", Entries(3, "drei")));
  EXPECT_EQ(failNextNewOfSize, 0u);  // the buffer was asked for, and refused
  EXPECT_TRUE(driver.boxTexts.empty());
  EXPECT_EQ(LogHeader.EntryCount, 0);
  EXPECT_EQ(RowCount(), 0);
  EXPECT_FALSE(form->WaitCursorShown());
}

// The entries' texts are in the ANSI code page of the system that wrote them; the program's own
// texts stay what they are. Run under a user locale whose code page TVL_EXPECT_ANSI_CODE_PAGE names.
TEST_F(WinViewerTest, EntryTextsAreReadInTheSystemsAnsiCodePage) {
  const int acp = SystemAnsiCodePage();
  if (const char* expected = std::getenv("TVL_EXPECT_ANSI_CODE_PAGE"); expected != nullptr) {
    ASSERT_EQ(acp, std::atoi(expected));
  }
  std::vector<TLogEntry> entries;
  std::vector<std::wstring> shown;
  for (const testing::LocaleText& text : testing::LocaleTexts) {
    if (text.codePage != acp) continue;
    entries.push_back(MakeEntry(lkRegKeyCreated, text.bytes));
    // As the list shows it: a control character, and a line or paragraph separator, as its code
    // in brackets (two hex digits, four for the separators).
    std::wstring marked;
    for (const char16_t c : text.shown) {
      wchar_t code[8] = {};
      if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
        std::swprintf(code, 8, L"\u27E8%02X\u27E9", static_cast<unsigned>(c));
      } else if (c == 0x2028 || c == 0x2029) {
        std::swprintf(code, 8, L"\u27E8%04X\u27E9", static_cast<unsigned>(c));
      }
      marked += code[0] != 0 ? std::wstring(code) : std::wstring(1, static_cast<wchar_t>(c));
    }
    shown.push_back(marked);
  }
  if (entries.empty()) GTEST_SKIP() << "no texts for code page " << acp;
  Open(WriteLog("texte.TVL", entries));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(Cell(static_cast<int>(i), 1), shown[i]) << i;
    EXPECT_EQ(Cell(static_cast<int>(i), 0), L"Registryschl\u00FCssel erstellt");
  }
}

// In the window's list, a data cell with right-to-left or shaped text reads as the system draws
// the text the cell shows, with a mark (its brackets from a font of their own, here of the same
// face) and without. Run under a locale whose code page holds such texts (Hebrew, Arabic).
TEST_F(WinViewerTest, RightToLeftCellsReadAsTheSystemDrawsThem) {
  const int acp = SystemAnsiCodePage();
  std::vector<TLogEntry> entries;
  for (const testing::LocaleText& text : testing::LocaleTexts) {
    if (text.codePage != acp) continue;
    entries.push_back(
        MakeEntry(lkRegValueSet, text.bytes, 0, std::string(text.bytes) + "\t" + std::string(text.bytes)));
  }
  if (acp != 1255 && acp != 1256) GTEST_SKIP() << "no right-to-left texts in code page " << acp;
  const auto make = [this] {
    return UniqueFont(::CreateFontW(-::MulDiv(13, form->Dpi(), 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                    DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                    DEFAULT_PITCH | FF_DONTCARE, L"DejaVu Sans"));
  };
  UniqueFont reference = make();
  form->List.UseFonts(make(), make());
  Open(WriteLog("rtl.TVL", entries));
  const std::vector<std::uint32_t> picture = Picture();
  RECT client{};
  ::GetClientRect(form->List.Handle, &client);
  int marked = 0;
  for (int row = 0; row < RowCount(); ++row) {
    for (int column = 1; column < 3; ++column) {
      SCOPED_TRACE(::testing::Message() << "row " << row << " column " << column);
      RECT cell{};
      ListView_GetSubItemRect(form->List.Handle, row, column, LVIR_BOUNDS, &cell);
      const std::u16string shown = form->List.CellShown(row, column);
      if (shown.find(MarkOpen) != std::u16string::npos) ++marked;
      const int width = cell.right - cell.left, height = cell.bottom - cell.top;
      const auto system = CellPicture(
          reference.get(), width, height,
          [&](HDC dc, RECT box) {
            ::FillRect(dc, &box, ::GetSysColorBrush(COLOR_WINDOW));
            ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
            box.left += ::MulDiv(6, form->Dpi(), 96);
            box.right -= ::MulDiv(6, form->Dpi(), 96);
            ::DrawTextW(dc, Wide(shown), static_cast<int>(shown.size()), &box,
                        DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
          },
          0);
      std::vector<std::uint32_t> drawn;
      int differ = 0;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          drawn.push_back(picture[static_cast<std::size_t>((cell.top + y) * client.right + cell.left + x)]);
          differ += (drawn.back() & 0xFFFFFF) != (system[static_cast<std::size_t>(y * width + x)] & 0xFFFFFF);
        }
      }
      EXPECT_EQ(differ, 0);
      if (const char* folder = std::getenv("TVL_PICTURE_DIR"); differ != 0 && folder != nullptr) {
        const std::string name = std::string(folder) + "/list-" + std::to_string(acp) + "-" +
                                 std::to_string(row) + "-" + std::to_string(column);
        WriteBmp(name + "-drawn.bmp", drawn, width, height);
        WriteBmp(name + "-system.bmp", system, width, height);
      }
    }
  }
  EXPECT_GT(marked, 0);
}

TEST_F(WinViewerTest, ClosingReleasesTheStoreOnce) {
  Open(std::string(TVL_SOURCE_DIR "/examples/sample.TVL"));
  ::SendMessageW(form->Handle, WM_COMMAND, MAKEWPARAM(IDM_FILE_EXIT, 0), 0);
  EXPECT_EQ(form->Handle, nullptr);
  EXPECT_EQ(LogEntries, nullptr);
  MSG quit;
  EXPECT_TRUE(::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 0u);  // exit status 0
}

// A font of face at 15 pixels, which the system must have (the tests install it).
UniqueFont CellFont(const wchar_t* face) {
  UniqueFont font(::CreateFontW(-15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face));
  const HDC dc = ::GetDC(nullptr);
  const HGDIOBJ old = ::SelectObject(dc, font.get());
  wchar_t chosen[LF_FACESIZE] = {};
  ::GetTextFaceW(dc, LF_FACESIZE, chosen);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  EXPECT_STREQ(chosen, face) << "the test needs this font (fonts-dejavu-core, fonts-noto-core)";
  return font;
}

// A cell of text, its marks' brackets in markFont, is drawn to the pixel as the system draws the
// text in font, and with measured, measured as the system lays it out. With TVL_PICTURE_DIR, both
// pictures go there as cell-NAME-system.bmp and cell-NAME-cell.bmp.
void ExpectDrawnAsTheSystemDraws(HFONT font, HFONT markFont, std::u16string_view text, const std::string& name,
                                 bool measured = true) {
  const char* const folder = std::getenv("TVL_PICTURE_DIR");
  const std::string path = folder != nullptr ? std::string(folder) + "/cell-" + name : "";
  const auto system = CellPicture(
      font, 320, 24,
      [&](HDC dc, RECT cell) {
        ::DrawTextW(dc, Wide(text), static_cast<int>(text.size()), &cell,
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
      },
      4, path.empty() ? "" : path + "-system.bmp");
  const auto drawn = CellPicture(
      font, 320, 24, [&](HDC dc, RECT cell) { DrawCellText(dc, text, cell, markFont); }, 4,
      path.empty() ? "" : path + "-cell.bmp");
  EXPECT_TRUE(system == drawn);
  if (!measured) return;
  int width = 0;
  CellPicture(font, 1, 1, [&](HDC dc, RECT) { width = CellTextWidth(dc, text, markFont); });
  int whole = -1;  // the width of the whole text as the system lays it out
  CellPicture(font, 1, 1, [&](HDC dc, RECT) {
    SCRIPT_STRING_ANALYSIS analysis = nullptr;
    const int length = static_cast<int>(text.size());
    if (SUCCEEDED(::ScriptStringAnalyse(dc, text.data(), length, length * 3 / 2 + 16, -1, SSA_GLYPHS, 0, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, &analysis))) {
      whole = ::ScriptString_pSize(analysis)->cx;
      ::ScriptStringFree(&analysis);
    }
  });
  EXPECT_EQ(width, whole);
}

// A right-to-left or shaped text beside a mark, whose brackets come from a font of their own, is
// drawn in the order and the shapes that the system gives the same text drawn in one font (here
// both fonts are the same face, so the system's drawing is the reference to the pixel); without a
// mark the system draws it. Drawn run by run in stored order, the Hebrew text would read wrong.
TEST(WinCellText, RightToLeftAndShapedTextsBesideAMarkReadAsTheSystemDrawsThem) {
  UniqueFont font = CellFont(L"DejaVu Sans"), markFont = CellFont(L"DejaVu Sans");
  const std::u16string_view texts[] = {
      u"שלום⟨09⟩ירושלים",   u"שלום ירושלים",    u"القاهرة⟨09⟩مصر", u"القاهرة مصر",
      u"C:\\Daten⟨09⟩שלום", u"مرحبا⟨1B⟩[2J نص", u"גרסה 2⟨0A⟩.0",   u"abc⟨09⟩def",
      // With vowel marks, which sit on their letters by the offsets the shaping gives them.
      u"بِسْمِ⟨09⟩نص",      u"مُحَمَّد⟨09⟩1",    u"שָׁלוֹם⟨09⟩x",   u"بِسْمِ نص",
  };
  int index = 0;
  for (const std::u16string_view text : texts) {
    SCOPED_TRACE(index);
    ExpectDrawnAsTheSystemDraws(font.get(), markFont.get(), text, std::to_string(index));
    ++index;
  }
  // The stored order, run by run, is not what the system shows.
  const std::u16string_view hebrew = texts[0];
  const auto system = CellPicture(font.get(), 320, 24, [&](HDC dc, RECT cell) {
    ::DrawTextW(dc, Wide(hebrew), static_cast<int>(hebrew.size()), &cell,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
  });
  const auto stored = CellPicture(font.get(), 320, 24, [&](HDC dc, RECT cell) {
    int x = cell.left;
    for (const std::u16string_view run : {hebrew.substr(0, 4), hebrew.substr(4, 4), hebrew.substr(8)}) {
      RECT r = cell;
      r.left = x;
      ::DrawTextW(dc, Wide(run), static_cast<int>(run.size()), &r,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
      SIZE size{};
      ::GetTextExtentPoint32W(dc, Wide(run), static_cast<int>(run.size()), &size);
      x += size.cx;
    }
  });
  EXPECT_FALSE(system == stored);
}

// A vowel mark right after a control character's mark has no letter to sit on: it takes the
// direction of the bracket before it, as the system's bidirectional order has it, and reads where
// the system draws it. With DejaVu Sans, Wine's Uniscribe gives such a mark at the start of an
// Arabic word's item a width of its own that it gives no other mark (the layout here does not shape
// a mark with the letters before it, where Wine's reads outside the item): that text is compared in
// Noto Sans Arabic, where the system gives the mark none. There only the pictures: laying those texts
// out whole in Noto Sans Arabic, Wine's ScriptStringAnalyse reads outside its glyphs and faults.
TEST(WinCellText, AVowelMarkAfterAMarkReadsAsTheSystemDrawsIt) {
  const struct {
    const wchar_t* face;
    std::u16string_view text;
    bool measured;
  } cases[] = {
      {L"DejaVu Sans", u"x⟨1B⟩َ y", true},
      {L"Noto Sans Arabic", u"x⟨1B⟩َ y", false},
      {L"Noto Sans Arabic", u"سَلَام⟨1B⟩َ كِتَاب", false},
  };
  int index = 0;
  for (const auto& [face, text, measured] : cases) {
    SCOPED_TRACE(::testing::Message() << index);
    UniqueFont font = CellFont(face), markFont = CellFont(face);
    ExpectDrawnAsTheSystemDraws(font.get(), markFont.get(), text, "lone-" + std::to_string(index), measured);
    ++index;
  }
}

// Every character of the right-to-left and shaped code pages beside every third one and a mark,
// measured and drawn in the list's font (the marks' brackets in another): the layout ends every
// time, also where a combining mark follows a character of another script ("£" and an Arabic
// vowel sign), which made Wine's Uniscribe read outside the run's glyphs.
TEST(WinCellText, EveryPairOfCharactersBesideAMarkIsLaidOut) {
  const auto make = [](const wchar_t* face) {
    return UniqueFont(::CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                    DEFAULT_PITCH | FF_DONTCARE, face));
  };
  UniqueFont font(make(L"Tahoma")), markFont(make(L"DejaVu Sans"));
  int texts = 0;
  CellPicture(font.get(), 600, 24, [&](HDC dc, RECT cell) {
    for (const UINT page : {1255u, 1256u, 874u, 1258u}) {
      char bytes[128];
      for (int i = 0; i < 128; ++i) bytes[i] = static_cast<char>(0x80 + i);
      wchar_t upper[128];
      ASSERT_EQ(::MultiByteToWideChar(page, 0, bytes, 128, upper, 128), 128);
      for (int a = 0; a < 128; ++a) {
        for (int b = 0; b < 128; b += 3) {
          const char16_t x = static_cast<char16_t>(upper[a]), y = static_cast<char16_t>(upper[b]);
          const std::u16string text = {u'x', x, y, MarkOpen, u'0', u'9', MarkClose, y, x};
          for (const std::u16string_view piece :
               {std::u16string_view(text), std::u16string_view(text).substr(2)}) {
            EXPECT_GT(CellTextWidth(dc, piece, markFont.get()), 0);
            DrawCellText(dc, piece, cell, markFont.get());
            ++texts;
          }
        }
      }
    }
  });
  EXPECT_EQ(texts, 4 * 128 * 43 * 2);
}

// The program file carries the version information and the icon as given.
TEST(WinViewerResources, VersionInformationAndIconReadBack) {
  // The viewer's folder is a sibling of this test's folder (the dialog may have moved the current one).
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::wstring folder(self, std::wcsrchr(self, L'\\') != nullptr ? std::wcsrchr(self, L'\\') : self);
  const std::wstring full = folder + L"\\..\\winviewer\\" + TVL_WINVIEW_EXE;
  const wchar_t* exe = full.c_str();
  testing::ExpectVersionInformation(full, {{L"FileDescription", L"Tarvok Install Protokollbetrachter"},
                                           {L"FileVersion", L"" TVL_VERSION},
                                           {L"ProductVersion", L"" TVL_VERSION_SHORT},
                                           {L"ProductName", L"Tarvok Install Protokollbetrachter"},
                                           {L"InternalName", L"tvlview"},
                                           {L"OriginalFilename", L"tvlview.exe"},
                                           {L"LegalCopyright", L"\u00A9 2026 Die Entwickler von tvlview"}});
  testing::ExpectSupportedWindows(full);
  // MAINICON, German, with three images.
  const HMODULE module = ::LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  const HRSRC group =
      ::FindResourceExW(module, RT_GROUP_ICON, L"MAINICON", MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN));
  ASSERT_NE(group, nullptr);
  const auto* directory = static_cast<const WORD*>(::LockResource(::LoadResource(module, group)));
  ASSERT_NE(directory, nullptr);
  EXPECT_EQ(directory[2], 3);  // idCount of the icon group
  ::FreeLibrary(module);
}

}  // namespace
}  // namespace tvl
