#include "Application.h"

#include <dlfcn.h>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QSettings>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tvl/FailureMessage.h"
#include "tvl/MemoryReserve.h"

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
        std::fputs("tvlview: zu wenig Arbeitsspeicher, um die grafische Anzeige zu starten\n", stderr);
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

std::exception_ptr keptFailure;  // ReportAfterEvent's, until it is shown
bool reportPosted = false;
int painting = 0;                         // paints being handled on the GUI thread, one inside the other
std::thread::id guiThread;                // where the paints run
std::atomic<bool> memoryRanShort{false};  // a paint went on with the memory reserve

// Called by operator new when an allocation fails. Inside a paint no exception may leave (the Qt
// code around it lets none through in order: its painter would stay active, its widget marked
// as painting), so there the memory reserve is given back for the allocation to be tried again,
// and the failure is shown after the event. Anywhere else, and once the reserve is gone, the
// allocation fails as usual.
void OnAllocationFailure() {
  if (painting > 0 && std::this_thread::get_id() == guiThread && MemoryReserve::Held()) {
    MemoryReserve::Release();
    memoryRanShort = true;
    return;
  }
  throw std::bad_alloc();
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
  (void)MemoryReserve::Take();
  guiThread = std::this_thread::get_id();
  std::set_new_handler(&OnAllocationFailure);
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
  (void)MemoryReserve::Take();  // given back when memory ran out; held again for the next time
}

void TApplication::Guarded(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    HandleException();
  }
}

void TApplication::ReportAfterEvent() noexcept {
  MemoryReserve::Release();
  if (keptFailure) return;  // the first failure is the one to show
  keptFailure = std::current_exception();
  if (reportPosted) return;
  try {
    QMetaObject::invokeMethod(qApp, &TApplication::ReportKept, Qt::QueuedConnection);
    reportPosted = true;
  } catch (...) {
    // Not even that could be had: the next event handled outside a paint shows it (notify).
  }
}

void TApplication::ReportKept() noexcept {
  reportPosted = false;
  if (!keptFailure) return;
  const std::exception_ptr failure = std::exchange(keptFailure, nullptr);
  try {
    std::rethrow_exception(failure);
  } catch (...) {
    HandleException();
  }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // A paint, and the updates and exposes that paint whole windows: a failure there is kept and
  // shown afterwards, as a box inside a paint would paint recursively.
  const QEvent::Type type = event->type();
  const bool paint = type == QEvent::Paint || type == QEvent::UpdateRequest || type == QEvent::UpdateLater ||
                     type == QEvent::Expose;
  if (paint) ++painting;
  bool handled = false;
  try {
    handled = QApplication::notify(receiver, event);
  } catch (...) {
    if (painting > 0) {
      ReportAfterEvent();
    } else {
      HandleException();
    }
  }
  if (paint) --painting;
  if (painting == 0) {
    // A paint that went on with the memory reserve, or a failure kept while its report could not
    // be posted: shown once no paint is under way.
    if (memoryRanShort.exchange(false)) {
      try {
        throw std::bad_alloc();
      } catch (...) {
        ReportAfterEvent();
      }
    }
    if (keptFailure && !reportPosted) ReportKept();
  }
  return handled;
}

TWaitCursor::~TWaitCursor() {
  if (!set_) return;
  try {
    QApplication::restoreOverrideCursor();
  } catch (...) {
    TApplication::ReportAfterEvent();  // a destructor lets nothing out
  }
}

void TWaitCursor::Set() {
  if (set_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  set_ = true;
}

}  // namespace tvl
