// Benchmark-only start-up: quits the application right after the list's first paint. With
// TVL_BENCH_OPEN set to a log file, that file is loaded and listed after the first paint and the
// application quits after the list has been painted with it (for peak memory with a full list).
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include "LogView.h"

namespace tvl {

struct FormLogAccess {
  static void Open(TFormLog& form, const QString& file) {
    form.LoadLog(file);
    form.FillList();
  }
  static void Fill(TFormLog& form) { form.FillList(); }
};

class FirstPaintProbe : public QObject {
 public:
  FirstPaintProbe(TFormLog& form) : form_(form) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      QTimer::singleShot(0, qApp, [this] {
        const QString file = qEnvironmentVariable("TVL_BENCH_OPEN");
        if (!file.isEmpty()) {
          FormLogAccess::Open(form_, file);
          form_.List->viewport()->repaint();
        }
        form_.close();
      });
    }
    return false;
  }

 private:
  TFormLog& form_;
  bool done_ = false;
};

inline void QuitAfterFirstPaint(TFormLog& form) {
  auto* probe = new FirstPaintProbe(form);
  probe->setParent(&form);
  form.List->viewport()->installEventFilter(probe);
}

}  // namespace tvl
