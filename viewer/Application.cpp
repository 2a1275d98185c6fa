#include "Application.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <new>

#include "tvl/EntryPresentation.h"

namespace tvl {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("tvlview"));
  setApplicationVersion(QStringLiteral("1.0.0.4"));
  setWindowIcon(QIcon(QStringLiteral(":/tvlview/tvlview.ico")));
  // Qt's own German texts (Strg+O, the file dialog) whatever the user's locale says.
  if (qtbase_.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    installTranslator(&qtbase_);
  }
}

void TApplication::SetTitle(const QString& title) { setApplicationDisplayName(title); }

QString TApplication::CurrentExceptionMessage() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return QStringLiteral("Zu wenig Arbeitsspeicher");
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unbekannter Fehler");
  }
}

void TApplication::HandleException() {
  const QString message = CurrentExceptionMessage();
  QMessageBox box(QMessageBox::Critical, applicationDisplayName(), message, QMessageBox::Ok, activeWindow());
  box.exec();
}

void TApplication::Guarded(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    HandleException();
  }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleException();
  }
  return false;
}

TWaitCursor::~TWaitCursor() {
  if (set_) QApplication::restoreOverrideCursor();
}

void TWaitCursor::Set() {
  if (set_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  set_ = true;
}

}  // namespace tvl
