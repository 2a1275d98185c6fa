// Benchmark-only: ends a program once its start-up is done, so that the viewer and bare Qt windows
// are timed alike. On the first paint of the watched widget it notes the time; once the event
// queue after that paint has been handled (every start-up task is done: "idle") it notes the time
// again, prints "paint NS idle NS" (CLOCK_MONOTONIC, in nanoseconds) on stdout and ends with
// _Exit, so that teardown is not timed. Both stages come from the same run, in their order.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace tvl::bench {

inline long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

class StartupProbe : public QObject {
 public:
  // afterPaint, when given, runs once the first paint is done, instead of ending at idle.
  explicit StartupProbe(std::function<void()> afterPaint = {}) : afterPaint_(std::move(afterPaint)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Paint || paint_ != 0) return false;
    paint_ = MonotonicNs();
    QTimer::singleShot(0, qApp, [this] {
      if (afterPaint_) {
        afterPaint_();
        return;
      }
      std::printf("paint %lld idle %lld\n", paint_, MonotonicNs());
      std::fflush(stdout);
      std::_Exit(0);
    });
    return false;
  }

 private:
  std::function<void()> afterPaint_;
  long long paint_ = 0;
};

// Watches the first paint of viewport; the probe lives as long as the viewport.
inline void WatchStartup(QWidget* viewport, std::function<void()> afterPaint = {}) {
  auto* probe = new StartupProbe(std::move(afterPaint));
  probe->setParent(viewport);
  viewport->installEventFilter(probe);
}

}  // namespace tvl::bench
