// The Windows viewer's real window, menu, dialog and list, driven in-process under Wine.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "LogView.h"
#include "LogWriter.h"
#include "SampleLog.h"
#include "resources/resource.h"
#include "tvl/ColumnLayout.h"
#include "tvl/ControlMarks.h"
#include "tvl/Cp1252.h"
#include "tvl/EntryPresentation.h"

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

  std::vector<std::wstring> boxTexts, boxTitles, nameBoxTexts;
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

  int RowCount() const { return ListView_GetItemCount(form->List); }
  std::wstring Cell(int row, int column) const {
    wchar_t buffer[1024] = {};
    ListView_GetItemText(form->List, row, column, buffer, 1024);
    return buffer;
  }
  int Selected() const { return ListView_GetNextItem(form->List, -1, LVNI_SELECTED); }
  int ColumnWidth(int c) const { return ListView_GetColumnWidth(form->List, c); }
  int ClientWidth() const {
    RECT r{};
    ::GetClientRect(form->List, &r);
    return r.right;
  }

  TempDir dir;
  ModalDriver driver;
  std::unique_ptr<TFormLog> form;
};

TEST_F(WinViewerTest, StartsEmptyWithItsSettings) {
  EXPECT_EQ(ClassOf(form->Handle), L"TFormLog");
  EXPECT_EQ(WindowText(form->Handle), ApplicationTitle);
  RECT outer{};
  ::GetWindowRect(form->Handle, &outer);
  EXPECT_EQ(outer.right - outer.left, 556);
  EXPECT_EQ(outer.bottom - outer.top, 539);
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

  const LONG_PTR style = ::GetWindowLongPtrW(form->List, GWL_STYLE);
  for (const LONG_PTR bit : {LVS_REPORT, LVS_SINGLESEL, LVS_EDITLABELS, LVS_OWNERDATA, LVS_NOSORTHEADER}) {
    EXPECT_EQ(style & bit, bit);
  }
  EXPECT_EQ(style & LVS_SHOWSELALWAYS, 0);
  const DWORD extended = ListView_GetExtendedListViewStyle(form->List);
  EXPECT_EQ(extended & (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_HEADERDRAGDROP),
            0u);
  const wchar_t* headers[] = {L"Aktion", L"Daten (1)", L"Daten (2)"};
  for (int c = 0; c < 3; ++c) {
    LVCOLUMNW column{};
    wchar_t header[32] = {};
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.pszText = header;
    column.cchTextMax = 32;
    ASSERT_TRUE(ListView_GetColumn(form->List, c, &column));
    EXPECT_STREQ(header, headers[c]);
    EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT);
  }
  // The list fills the client area.
  RECT client{}, list{};
  ::GetClientRect(form->Handle, &client);
  ::GetWindowRect(form->List, &list);
  EXPECT_EQ(list.right - list.left, client.right);
  EXPECT_EQ(list.bottom - list.top, client.bottom);
}

TEST_F(WinViewerTest, OpeningTheSampleListsEveryEntry) {
  Open(std::string(TVL_SOURCE_DIR "/examples/sample.TVL"));
  ASSERT_EQ(RowCount(), LogHeader.EntryCount);
  EXPECT_GT(RowCount(), 10);
  for (int i = 0; i < RowCount(); ++i) {
    const EntryTexts t = DescribeEntry(LogEntries[static_cast<std::size_t>(i)], form->TimeSeparator());
    EXPECT_EQ(Cell(i, 0), W(Cp1252ToUtf16(t.ActionText)));
    EXPECT_EQ(Cell(i, 1), W(Cp1252ToUtf16(t.DataText1)));
    EXPECT_EQ(Cell(i, 2), W(Cp1252ToUtf16(t.DataText2)));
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
  ::SetFocus(form->List);
  ListView_SetItemState(form->List, 100, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(form->List, 2000, FALSE);
  Pump();
  const int top = ListView_GetTopIndex(form->List);
  EXPECT_GT(top, 1000);
  Open(std::wstring());
  EXPECT_EQ(RowCount(), MaxLogEntries);
  EXPECT_EQ(Selected(), 100);
  EXPECT_EQ(ListView_GetTopIndex(form->List), top);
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
  EXPECT_EQ(Cell(5, 1), L"line1\u240Aline2\u2409end");
  EXPECT_EQ(Cell(5, 2), L"a\u241B[2Jb\u27E881\u27E9");
  ::SetFocus(form->List);
  const HWND edit = ListView_EditLabel(form->List, 5);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(WindowText(edit), L"Registrywert gesetzt");  // the text the row holds
  ::SetWindowTextW(edit, L"Bearbeitet\tmit Tab");
  ::SetFocus(form->Handle);  // leaving the edit ends it
  Pump();
  EXPECT_EQ(W(std::u16string(form->Rows().Text(5, 0))), L"Bearbeitet\tmit Tab");
  EXPECT_EQ(Cell(5, 0), L"Bearbeitet\u2409mit Tab");
  EXPECT_EQ(LogEntries[5].Kind, lkRegValueSet);  // the store is untouched
  Open(path);
  EXPECT_EQ(Cell(5, 0), L"Registrywert gesetzt");
}

TEST_F(WinViewerTest, WidthsAreSharedOutAndADraggedWidthLastsUntilTheNextSizeChange) {
  const int need = form->ActionNeed();
  EXPECT_GT(need, 100);
  EXPECT_EQ(ColumnWidth(0), std::min(need, ClientWidth() * 2 / 5));
  EXPECT_EQ(ColumnWidth(0) + ColumnWidth(1) + ColumnWidth(2), ClientWidth());
  ListView_SetColumnWidth(form->List, 0, ColumnWidth(0) + 60);  // as a drag would
  const int dragged = ColumnWidth(0);
  Open(WriteLog("sixty.TVL", Entries(60, "sechzig")));  // a rebuild that brings a scroll bar
  EXPECT_EQ(ColumnWidth(0), dragged);
  ::SetWindowPos(form->Handle, nullptr, 0, 0, 1280, 539, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  EXPECT_EQ(ColumnWidth(0), need);
  EXPECT_EQ(ColumnWidth(0) + ColumnWidth(1) + ColumnWidth(2), ClientWidth());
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

// The program file carries the version information and the icon as given.
TEST(WinViewerResources, VersionInformationAndIconReadBack) {
  // The viewer's folder is a sibling of this test's folder (the dialog may have moved the current one).
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::wstring folder(self, std::wcsrchr(self, L'\\') != nullptr ? std::wcsrchr(self, L'\\') : self);
  const std::wstring full = folder + L"\\..\\winviewer\\" + TVL_WINVIEW_EXE;
  const wchar_t* exe = full.c_str();
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(exe, &ignored);
  ASSERT_GT(size, 0u) << ::GetLastError();
  std::vector<char> info(size);
  ASSERT_TRUE(::GetFileVersionInfoW(exe, 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000004u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000004u);
  EXPECT_EQ(fixed->dwFileFlags & VS_FF_PRERELEASE, static_cast<DWORD>(VS_FF_PRERELEASE));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  WORD* translation = nullptr;
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
  EXPECT_EQ(translation[0], 0x0407);
  EXPECT_EQ(translation[1], 1252);
  const std::pair<const wchar_t*, const wchar_t*> strings[] = {
      {L"FileDescription", L"Tarvok Install Protokollbetrachter"},
      {L"FileVersion", L"1.0.0.4"},
      {L"ProductVersion", L"1.0"}};
  for (const auto& [name, value] : strings) {
    wchar_t* text = nullptr;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040704E4\\") + name;
    ASSERT_TRUE(::VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length)) << name;
    EXPECT_STREQ(text, value);
  }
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
