#include "Application.h"

#include <dlfcn.h>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "MemoryFailures.h"
#include "tvl/FailureMessage.h"
#include "tvl/Messages.h"
#include "tvl/Version.h"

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

// Without a display, or without the memory to load its display plugin, Qt ends the program with
// advice to reinstall it, which sends users the wrong way. While the application object is made,
// Qt's messages are held back; if they say that no display could be reached, or that the plugin
// was found but could not be loaded for want of memory, and Qt gives up, one line says what is
// missing.
struct StartupMessages {
  static inline QtMessageHandler previous = nullptr;
  static inline bool displayMissing = false;
  static inline std::string pluginsFolder;   // Qt's plugin folder, read before anything can fail
  static inline std::string unloadedPlugin;  // a platform plugin that was found but not loaded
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
      if (PluginWantedMemory()) {
        std::fputs("tvlview: ", stderr);
        std::fwrite(OutOfMemoryText.data(), 1, OutOfMemoryText.size(), stderr);
        std::fputs(", um die grafische Anzeige zu starten\n", stderr);
        std::_Exit(1);
      }
      Release();
      previous(type, context, text);  // Qt ends the program after this
      return;
    }
    try {
      static const QLatin1String notLoaded("Could not load the Qt platform plugin \"");
      if (text.startsWith(notLoaded)) {
        unloadedPlugin = text.mid(notLoaded.size()).section(QLatin1Char('"'), 0, 0).toStdString();
      }
      held.emplace_back(type, QString::fromUtf8(context.category), text);
    } catch (const std::bad_alloc&) {
      // A message that cannot be held is lost; Qt goes on or gives up as it would.
    }
  }

  // Whether the platform plugin that Qt found but could not load fails to load for want of
  // memory: loading it once more says why.
  static bool PluginWantedMemory() noexcept {
    if (unloadedPlugin.empty() || pluginsFolder.empty()) return false;
    char path[4096];
    if (std::snprintf(path, sizeof path, "%s/platforms/libq%s.so", pluginsFolder.c_str(),
                      unloadedPlugin.c_str()) >= static_cast<int>(sizeof path)) {
      return false;
    }
    if (void* plugin = ::dlopen(path, RTLD_LAZY | RTLD_LOCAL)) {
      ::dlclose(plugin);
      return false;
    }
    const char* why = ::dlerror();
    return why != nullptr && (std::strstr(why, "failed to map segment") != nullptr ||
                              std::strstr(why, "allocate memory") != nullptr);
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

// Shows a failure kept for later in the error box.
void ShowFailure(std::exception_ptr failure) noexcept {
  try {
    std::rethrow_exception(failure);
  } catch (...) {
    TApplication::HandleException();
  }
}

int& BeforeTheApplication(int& argc) {
  KeepNoSettings();
  StartupMessages::pluginsFolder = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
  StartupMessages::previous = qInstallMessageHandler(&StartupMessages::Handle);
  return argc;
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(BeforeTheApplication(argc), argv) {
  qInstallMessageHandler(StartupMessages::previous);
  StartupMessages::Release();
  InitViewerResources();
  MemoryFailures::Prepare(&ShowFailure);
  setApplicationName(QStringLiteral("tvlview"));
  setApplicationVersion(QStringLiteral(TVL_VERSION));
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
  MemoryFailures::Recovered();
}

void TApplication::Guarded(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    HandleException();
  }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  {
    const MemoryFailures::EventScope scope(*event);
    try {
      handled = QApplication::notify(receiver, event);
    } catch (...) {
      // A box inside a paint would paint recursively: there the failure is shown afterwards.
      if (scope.InPaint()) {
        MemoryFailures::KeepForLater();
      } else {
        HandleException();
      }
    }
  }
  MemoryFailures::AfterEvent();
  return handled;
}

TWaitCursor::~TWaitCursor() {
  if (!set_) return;
  try {
    QApplication::restoreOverrideCursor();
  } catch (...) {
    MemoryFailures::KeepForLater();  // a destructor lets nothing out
  }
}

void TWaitCursor::Set() {
  if (set_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  set_ = true;
}

}  // namespace tvl
