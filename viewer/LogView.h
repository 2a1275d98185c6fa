// Module LogView: the main window, its menu, file-open dialog and list.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <optional>

#include "LogListView.h"
#include "OpenDialog.h"
#include "tvl/TextPolicy.h"

namespace tvl {

class TFormLog : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the parts, then raises FormCreate while the window is still hidden. A failure of
  // FormCreate goes to the application's error box; the window is still created.
  explicit TFormLog(QWidget* parent = nullptr);
  ~TFormLog() override;

  // Parts, in the order the window declares them. The window owns them.
  QMenuBar* MainMenu;
  QMenu* MenuFile;
  QAction* MenuFileOpen;
  QAction* N1;
  QAction* MenuFileExit;
  TOpenDialog* OD;
  TLogListView* List;

  // Event handlers.
  void FormCreate();
  void FormClose();
  void MenuFileOpenClick();
  void MenuFileExitClick();

  // The time separator that the next rebuild passes on, as the regional settings last gave it.
  char TimeSeparator() const { return timeSeparator_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Loads a file into the store and ignores what the load says; the rebuild shows the outcome.
  void LoadLog(const QString& fileName);
  // Rebuilds List from the store, one row per shown entry.
  void FillList();

  // Takes the text policy of the system: the entries' code page for the list, and the time
  // separator as the regional settings give it now.
  void TakeTextPolicy();

  char timeSeparator_ = ':';
  bool closed_ = false;

  // Grants tools that check or time the window (tests, benchmarks) its private operations.
  friend struct TFormLogInternals;
};

// The one main window, from its creation on.
extern TFormLog* FormLog;

}  // namespace tvl
