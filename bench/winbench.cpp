// The Windows viewer against a bare Win32 program of the same controls, on the system it runs on
// (Wine here), each telling its own paints (an outside watcher cannot: under Wine 8 BitBlt from
// the screen gives white, and GetScrollInfo across processes fails):
//   start-up: from creating the window to the end of its list's first paint; the viewer's TFormLog
//     against a bare window with the same menu and manifest, the same font and an empty
//     three-column virtual report list;
//   open: a log of 4096 entries loaded and listed, from the start of the load until nothing is
//     left to draw (the rows drawn, the messages that came of it handled), against the bare list
//     given the 4096 rows over texts prepared beforehand and redrawn; and the drawings of the rows
//     the viewer's open took.
// The two sides of each figure are taken one right after the other, RUNS times; the medians of
// each and of their ratios are printed, one "name value" a line, for bench/report.py.
// Usage: tvlwinbench.exe [RUNS]
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchLogs.h"
#include "LogView.h"
#include "LogWriter.h"
#include "PlainList.h"
#include "resources/resource.h"
#include "tvl/Data.h"

namespace tvl {

// What the benchmark needs of the viewer's window beside its public parts.
struct TFormLogInternals {
  static void Open(TFormLog& form, const std::wstring& name) {
    form.LoadLog(name);
    form.FillList();
  }
};

}  // namespace tvl

namespace {

double Now() {
  LARGE_INTEGER count, frequency;
  ::QueryPerformanceCounter(&count);
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The paints of a list: how many drew its rows (a paint of its client area, or a drawing of it
// into a picture), and when the last one ended.
struct PaintWatch {
  int paints = 0;
  double lastEnd = 0;

  static LRESULT CALLBACK Proc(HWND list, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR self) {
    RECT due{};  // empty where only the frame (the scroll bars) is due
    const bool rows = message == WM_PRINTCLIENT ||
                      (message == WM_PAINT && ::GetUpdateRect(list, &due, FALSE) && !::IsRectEmpty(&due));
    const LRESULT result = ::DefSubclassProc(list, message, w, l);
    if (message == WM_PAINT || rows) {
      auto& watch = *reinterpret_cast<PaintWatch*>(self);
      watch.paints += rows ? 1 : 0;
      watch.lastEnd = Now();
    }
    if (message == WM_NCDESTROY) ::RemoveWindowSubclass(list, &PaintWatch::Proc, 1);
    return result;
  }
  void Watch(HWND list) { ::SetWindowSubclass(list, &PaintWatch::Proc, 1, reinterpret_cast<DWORD_PTR>(this)); }
};

// Handles what is waiting, until nothing is.
void Pump() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

// Waits until the list has painted at least once.
void PumpUntilPainted(const PaintWatch& watch) {
  for (int i = 0; i < 10000 && watch.paints == 0; ++i) {
    Pump();
    if (watch.paints == 0) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
}

// ---- The bare program: a window with the viewer's menu and a virtual report list --------------

std::vector<std::array<std::wstring, 3>>* bareRows = nullptr;

LRESULT CALLBACK BareProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_SIZE) {
    const HWND list = ::GetDlgItem(window, 1);
    if (list != nullptr) ::MoveWindow(list, 0, 0, LOWORD(l), HIWORD(l), TRUE);
    return 0;
  }
  if (message == WM_NOTIFY) {
    auto& info = *reinterpret_cast<NMLVDISPINFOW*>(l);
    if (info.hdr.code == LVN_GETDISPINFOW && bareRows != nullptr && (info.item.mask & LVIF_TEXT) != 0 &&
        info.item.iItem < static_cast<int>(bareRows->size())) {
      const std::wstring& text =
          (*bareRows)[static_cast<std::size_t>(info.item.iItem)][static_cast<std::size_t>(info.item.iSubItem)];
      const std::size_t n = std::min(text.size(), static_cast<std::size_t>(info.item.cchTextMax - 1));
      std::copy_n(text.data(), n, info.item.pszText);
      info.item.pszText[n] = L'\0';
    }
    return 0;
  }
  return ::DefWindowProcW(window, message, w, l);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 30;
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);
  if (!tvl::TFormLog::RegisterWindowClass(instance)) return 1;
  if (!tvl::testing::RegisterPlainWindow(instance, &BareProc, L"TvlBare")) return 1;
  const HFONT font = tvl::testing::CreatePlainFont();

  // The log and the bare program's texts, prepared beforehand: the viewer's own for the same log.
  wchar_t folder[MAX_PATH];
  ::GetTempPathW(MAX_PATH, folder);
  const std::wstring log = std::wstring(folder) + L"tvlwinbench-4096.TVL";
  {
    const tvl::testing::Bytes bytes = tvl::testing::Wrap(tvl::bench::RealisticContent(4096));
    const HANDLE file = ::CreateFileW(log.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD wrote = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    ::CloseHandle(file);
  }
  std::vector<double> startViewer, startBare, startRatio, openViewer, openBare, openRatio, openPaints;
  {
    std::unique_ptr<tvl::TFormLog> form = tvl::TFormLog::Create(instance);
    tvl::FormLog = form.get();
    ::ShowWindow(form->Handle, SW_SHOW);
    tvl::TFormLogInternals::Open(*form, log);
    std::vector<std::array<std::wstring, 3>> rows(static_cast<std::size_t>(ListView_GetItemCount(form->List.Handle)));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      for (int c = 0; c < 3; ++c) {
        wchar_t text[1024] = {};
        ListView_GetItemText(form->List.Handle, r, c, text, 1024);
        rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = text;
      }
    }
    static std::vector<std::array<std::wstring, 3>> prepared;
    prepared = std::move(rows);
    bareRows = &prepared;
    tvl::FormLog = nullptr;
  }

  for (int run = 0; run < runs; ++run) {
    // Start-up, the viewer and the bare program one after the other.
    double viewer = 0, bare = 0;
    {
      PaintWatch watch;
      const double start = Now();
      std::unique_ptr<tvl::TFormLog> form = tvl::TFormLog::Create(instance);
      tvl::FormLog = form.get();
      watch.Watch(form->List.Handle);
      ::ShowWindow(form->Handle, SW_SHOW);
      ::UpdateWindow(form->Handle);
      PumpUntilPainted(watch);
      viewer = watch.lastEnd - start;
      tvl::FormLog = nullptr;
    }
    Pump();
    {
      PaintWatch watch;
      const double start = Now();
      const HWND window = tvl::testing::CreatePlainWindow(instance, L"TvlBare", L"" TVL_TITLE, font);
      watch.Watch(::GetDlgItem(window, 1));
      ::ShowWindow(window, SW_SHOW);
      ::UpdateWindow(window);
      PumpUntilPainted(watch);
      bare = watch.lastEnd - start;
      ::DestroyWindow(window);
    }
    Pump();
    startViewer.push_back(viewer);
    startBare.push_back(bare);
    startRatio.push_back(viewer / bare);
  }

  {
    std::unique_ptr<tvl::TFormLog> form = tvl::TFormLog::Create(instance);
    tvl::FormLog = form.get();
    ::ShowWindow(form->Handle, SW_SHOW);
    ::UpdateWindow(form->Handle);
    const HWND bareWindow = tvl::testing::CreatePlainWindow(instance, L"TvlBare", L"" TVL_TITLE, font);
    ::ShowWindow(bareWindow, SW_SHOW);
    ::UpdateWindow(bareWindow);
    const HWND bareList = ::GetDlgItem(bareWindow, 1);
    Pump();
    for (int run = 0; run < runs; ++run) {
      PaintWatch viewerWatch, bareWatch;
      ::SetForegroundWindow(form->Handle);
      Pump();
      viewerWatch.Watch(form->List.Handle);
      const double viewerStart = Now();
      tvl::TFormLogInternals::Open(*form, log);
      Pump();  // a paint still due shows here
      const double viewerEnd = Now();
      ::SetForegroundWindow(bareWindow);
      ListView_SetItemCountEx(bareList, 0, 0);
      Pump();
      bareWatch.Watch(bareList);
      const double bareStart = Now();
      ListView_SetItemCountEx(bareList, static_cast<int>(bareRows->size()), 0);
      ::RedrawWindow(bareList, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      Pump();
      const double bareEnd = Now();
      ::RemoveWindowSubclass(form->List.Handle, &PaintWatch::Proc, 1);
      ::RemoveWindowSubclass(bareList, &PaintWatch::Proc, 1);
      const double viewer = viewerEnd - viewerStart, bare = bareEnd - bareStart;
      openViewer.push_back(viewer);
      openBare.push_back(bare);
      openRatio.push_back(viewer / bare);
      openPaints.push_back(viewerWatch.paints);
    }
    ::DestroyWindow(bareWindow);
    tvl::FormLog = nullptr;
  }
  ::DeleteFileW(log.c_str());
  std::printf("startup_viewer_us %.1f\nstartup_bare_us %.1f\nstartup_ratio %.3f\n", Median(startViewer),
              Median(startBare), Median(startRatio));
  std::printf("open_viewer_us %.1f\nopen_bare_us %.1f\nopen_ratio %.3f\n", Median(openViewer), Median(openBare),
              Median(openRatio));
  std::printf("open_paints_most %.0f\n", *std::max_element(openPaints.begin(), openPaints.end()));
  return 0;
}
