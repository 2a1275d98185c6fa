// The application object: title, German platform texts, and the one place where a failure that
// escapes an event handler is shown.
#pragma once

#include <QApplication>
#include <QString>
#include <QTranslator>
#include <exception>
#include <functional>

#include "tvl/InterfaceTexts.h"

namespace tvl {

inline const QString ApplicationTitle = QStringLiteral(TVL_TITLE);

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  // Sets the title: the task bar text and the caption of error boxes.
  void SetTitle(const QString& title);

  // Shows the current exception (call from a catch block) in an error box: error icon, the
  // title as caption, the failure's message as text. Then returns; the message loop goes on.
  // Never throws: when the box cannot be shown (no memory, say), the message goes to stderr.
  static void HandleException() noexcept;

  // Runs action; a failure that escapes it goes to HandleException.
  static void Guarded(const std::function<void()>& action);

  // A failure that escapes the handling of an event goes to HandleException, or, from inside a
  // paint, is shown after the event (MemoryFailures.h tells the whole story).
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  QTranslator qtbase_;
};

// Shows the wait cursor over every window of the program from Set() until this object goes.
class TWaitCursor {
 public:
  TWaitCursor() = default;
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
  ~TWaitCursor();
  void Set();

 private:
  bool set_ = false;
};

}  // namespace tvl
