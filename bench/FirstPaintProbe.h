// Benchmark-only access to the viewer's window: its private operations, and the start-up probe.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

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

// Ends the viewer at a stage of its start-up (StartupProbe.h). With TVL_BENCH_OPEN set to a log
// file, that file is loaded and listed after the first paint instead, and the process ends once
// the list has been painted with it (for peak memory with a full list).
inline void QuitAfterFirstPaint(TFormLog& form) {
  const QString file = qEnvironmentVariable("TVL_BENCH_OPEN");
  if (file.isEmpty()) {
    bench::WatchStartup(form.List->viewport());
    return;
  }
  bench::WatchStartup(form.List->viewport(), [&form, file] {
    TFormLogInternals::Open(form, file);
    form.close();
  });
}

}  // namespace tvl
