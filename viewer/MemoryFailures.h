// How the Qt viewer goes on when memory runs out, told in one place.
//
// A failure that escapes an event handler is shown in the error box (TApplication) and the
// message loop goes on. Memory that runs out needs more than that:
//   - The memory reserve (MemoryReserve.h) is held while all goes well. Qt's layout, and the box
//     itself, need memory and have no way to report that they lack it: when memory runs out the
//     reserve is given back so that they have room, and taken again after the box.
//   - Inside a paint no exception may travel: the Qt code around a paint lets none through in
//     order (its painter would stay active, its widget marked as painting). So while a paint is
//     under way (EventScope), an allocation that fails takes the reserve and is tried again (the
//     new handler), a failure that does escape a step of the paint is kept (InPaint), and either is
//     shown as "Zu wenig Arbeitsspeicher" after the event (AfterEvent).
//   - A destructor lets nothing out either: it keeps its failure the same way (KeepForLater).
// Below what Qt itself needs to start there is nothing to do; Application.cpp says in one line
// that memory was too short for the display plugin.
#pragma once

#include <QEvent>
#include <exception>

namespace tvl::MemoryFailures {

// Holds the reserve and installs the new handler; the calling thread is the one that paints.
// show(failure) shows a failure kept for later in the error box; it must not throw.
void Prepare(void (*show)(std::exception_ptr failure) noexcept);

// The handling of one event; while a paint event is under way, failures are kept.
class EventScope {
 public:
  explicit EventScope(const QEvent& event);
  ~EventScope();
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;
  bool InPaint() const;

 private:
  bool paint_;
};

// Keeps the current exception (call from a catch block) to be shown once the event being handled
// is over, from the message loop; only the first one is kept until it is shown. Gives the reserve
// back, so that what is still to happen has room. Never throws.
void KeepForLater() noexcept;

// Runs one step of a paint; what it throws is kept for later, never let out.
template <typename Step>
void InPaint(Step&& step) noexcept {
  try {
    step();
  } catch (...) {
    KeepForLater();
  }
}

// At the end of an event's handling, once no paint is under way: shows a failure kept (unless its
// showing is already on its way through the message loop), or that a paint went on with the
// reserve.
void AfterEvent() noexcept;

// Memory ran out where Qt still has work to do before the box can show (ending a rebuild's update
// lays out the rows): the reserve is given back now.
void MakeRoom() noexcept;

// After a failure has been shown: the reserve is held again for the next time.
void Recovered() noexcept;

}  // namespace tvl::MemoryFailures
