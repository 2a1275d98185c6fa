#include "MemoryFailures.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <new>
#include <thread>
#include <utility>

#include "MemoryReserve.h"

namespace tvl::MemoryFailures {
namespace {

void (*showFailure)(std::exception_ptr) noexcept = nullptr;
std::exception_ptr kept;                  // kept for later, until it is shown
bool showPosted = false;                  // its showing is on its way through the message loop
int painting = 0;                         // paints being handled on the GUI thread, one inside the other
std::thread::id guiThread;                // where the paints run
std::atomic<bool> memoryRanShort{false};  // a paint went on with the reserve

// Called by operator new when an allocation fails. Inside a paint on the GUI thread the reserve is
// given back for the allocation to be tried again, and the want of memory is shown after the
// event; anywhere else, and once the reserve is gone, the allocation fails as usual. The thread is
// asked first: the paint count belongs to the GUI thread.
void OnAllocationFailure() {
  if (std::this_thread::get_id() == guiThread && painting > 0 && MemoryReserve::Held()) {
    MemoryReserve::Release();
    memoryRanShort = true;
    return;
  }
  throw std::bad_alloc();
}

void ShowKept() noexcept {
  showPosted = false;
  if (!kept) return;
  showFailure(std::exchange(kept, nullptr));
}

}  // namespace

void Prepare(void (*show)(std::exception_ptr) noexcept) {
  showFailure = show;
  (void)MemoryReserve::Take();
  guiThread = std::this_thread::get_id();
  std::set_new_handler(&OnAllocationFailure);
}

// A paint, and the updates and exposes that paint whole windows.
EventScope::EventScope(const QEvent& event) {
  const QEvent::Type type = event.type();
  paint_ = type == QEvent::Paint || type == QEvent::UpdateRequest || type == QEvent::UpdateLater ||
           type == QEvent::Expose;
  if (paint_) ++painting;
}

EventScope::~EventScope() {
  if (paint_) --painting;
}

bool EventScope::InPaint() const { return painting > 0; }

void KeepForLater() noexcept {
  MemoryReserve::Release();
  if (kept) return;  // the first failure is the one to show
  kept = std::current_exception();
  if (showPosted) return;
  try {
    QMetaObject::invokeMethod(QCoreApplication::instance(), &ShowKept, Qt::QueuedConnection);
    showPosted = true;
  } catch (...) {
    // Not even that could be had: the end of the next event outside a paint shows it.
  }
}

void AfterEvent() noexcept {
  if (painting > 0) return;
  if (memoryRanShort.exchange(false)) {
    try {
      throw std::bad_alloc();
    } catch (...) {
      KeepForLater();
    }
  }
  if (kept && !showPosted) ShowKept();
}

void MakeRoom() noexcept { MemoryReserve::Release(); }

void Recovered() noexcept { (void)MemoryReserve::Take(); }

}  // namespace tvl::MemoryFailures
