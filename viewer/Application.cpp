#include "Application.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QSettings>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <tuple>
#include <vector>

#include "tvl/FailureMessage.h"

// The icon and other resources live in the viewer's library; naming the initialiser here keeps
// the linker from dropping them from every program that shows the window.
static void InitViewerResources() { Q_INIT_RESOURCE(tvlview); }

namespace tvl {
namespace {

// The program keeps no settings and writes no files, but Qt's file dialog reads its history, last
// folder, view mode and header state from the user's Qt settings file and writes them back when it
// goes. Every settings path points below a device file: nothing can be read from there and no
// folder or file can be made there, by any user.
void KeepNoSettings() {
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
      QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
    }
  }
}

// Without a display Qt ends the program with advice to reinstall it, which sends users the wrong
// way. While the application object is made, Qt's messages are held back; if they say that no
// display could be reached and Qt gives up, one line says what is missing and what works without.
struct StartupMessages {
  static inline QtMessageHandler previous = nullptr;
  static inline bool displayMissing = false;
  static inline std::vector<std::tuple<QtMsgType, QString, QString>> held;  // type, category, text

  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("could not connect to display")) ||
        text.contains(QLatin1String("Failed to create wl_display"))) {
      displayMissing = true;
    }
    if (type == QtFatalMsg) {
      if (displayMissing) {
        std::fputs(
            "tvlview: braucht eine grafische Anzeige, aber keine ist erreichbar; tvldump gibt dieselben "
            "Zeilen ohne Anzeige aus (tvldump DATEI.TVL)\n",
            stderr);
        std::_Exit(1);
      }
      Release();
      previous(type, context, text);  // Qt ends the program after this
      return;
    }
    held.emplace_back(type, QString::fromUtf8(context.category), text);
  }

  // Hands every held message on, as if it had never been held.
  static void Release() {
    for (const auto& [type, category, text] : held) {
      const QByteArray name = category.toUtf8();
      const QMessageLogContext context(nullptr, 0, nullptr, name.constData());
      previous(type, context, text);
    }
    held.clear();
  }
};

int& BeforeTheApplication(int& argc) {
  KeepNoSettings();
  StartupMessages::previous = qInstallMessageHandler(&StartupMessages::Handle);
  return argc;
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(BeforeTheApplication(argc), argv) {
  qInstallMessageHandler(StartupMessages::previous);
  StartupMessages::Release();
  InitViewerResources();
  setApplicationName(QStringLiteral("tvlview"));
  setApplicationVersion(QStringLiteral("1.0.0.4"));
  // The main icon's three images, as PNG: Qt reads PNG itself, an .ico needs a plugin loaded.
  QIcon icon;
  for (const char* image : {"32-16", "32-256", "16-16"}) {
    icon.addFile(QStringLiteral(":/tvlview/tvlview-%1.png").arg(QLatin1String(image)));
  }
  setWindowIcon(icon);
  // Qt's own German texts (Strg+O, the file dialog) whatever the user's locale says.
  if (qtbase_.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    installTranslator(&qtbase_);
  }
}

void TApplication::SetTitle(const QString& title) { setApplicationDisplayName(title); }

void TApplication::HandleException() noexcept {
  ReportCurrentFailure([](const char* message) {
    QMessageBox box(QMessageBox::Critical, applicationDisplayName(), QString::fromUtf8(message),
                    QMessageBox::Ok, activeWindow());
    box.exec();
    return true;
  });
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
