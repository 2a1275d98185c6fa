// Benchmark-only: ends a program at a stage of its start-up, so that the viewer and a bare Qt
// window can be timed alike. TVL_PROBE_STAGE=paint ends the process as the list's first paint
// begins; "idle" (the default) ends it once the event queue after that paint has been handled,
// that is when every start-up task is done. Both end with _Exit, so teardown is not timed.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <functional>

namespace tvl::bench {

class StartupProbe : public QObject {
 public:
  // afterPaint, when given, runs once the first paint is done, instead of ending at idle.
  explicit StartupProbe(std::function<void()> afterPaint = {}) : afterPaint_(std::move(afterPaint)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Paint || done_) return false;
    done_ = true;
    if (qEnvironmentVariable("TVL_PROBE_STAGE") == QLatin1String("paint")) std::_Exit(0);
    QTimer::singleShot(0, qApp, [this] {
      if (afterPaint_) {
        afterPaint_();
      } else {
        std::_Exit(0);
      }
    });
    return false;
  }

 private:
  std::function<void()> afterPaint_;
  bool done_ = false;
};

// Watches the first paint of viewport; the probe lives as long as the viewport.
inline void WatchStartup(QWidget* viewport, std::function<void()> afterPaint = {}) {
  auto* probe = new StartupProbe(std::move(afterPaint));
  probe->setParent(viewport);
  viewport->installEventFilter(probe);
}

}  // namespace tvl::bench
