// Benchmark-only access to the viewer's window: its private operations, and the start-up probe.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdio>

#include "LogView.h"
#include "StartupProbe.h"

namespace tvl {

struct TFormLogInternals {
  static void Open(TFormLog& form, const QString& file) {
    form.LoadLog(file);
    form.FillList();
  }
  static void Fill(TFormLog& form) { form.FillList(); }
};

// Ends the viewer once its start-up is done (StartupProbe.h). With TVL_BENCH_OPEN set to a log file,
// that file is loaded and listed after the first paint instead: the process prints "open NS", how
// long the first open of its life took (the load, the rebuild and its paint), and ends (for the
// first rebuild of a process and for peak memory with a full list).
inline void QuitAfterFirstPaint(TFormLog& form) {
  const QString file = qEnvironmentVariable("TVL_BENCH_OPEN");
  if (file.isEmpty()) {
    bench::WatchStartup(form.List->viewport());
    return;
  }
  bench::WatchStartup(form.List->viewport(), [&form, file] {
    const long long start = bench::MonotonicNs();
    TFormLogInternals::Open(form, file);
    std::printf("open %lld\n", bench::MonotonicNs() - start);
    std::fflush(stdout);
    form.close();
  });
}

}  // namespace tvl
