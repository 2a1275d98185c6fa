#include "LogView.h"

#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <new>

#include "Application.h"
#include "MemoryFailures.h"
#include "tvl/Data.h"
#include "tvl/EntryPresentation.h"
#include "tvl/InterfaceTexts.h"
#include "tvl/LogReader.h"
#include "tvl/System.h"

namespace tvl {

TFormLog* FormLog = nullptr;

namespace {

// Tahoma 8 pt where that font exists, else the platform's sans-serif at the same size. Font
// matching takes the first family that is there; no need to list every font at start-up.
QFont WindowFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setFamilies({QStringLiteral("Tahoma"), font.family()});
  font.setPointSize(8);
  // Paths and names need no complex shaping; plain glyph lookup keeps a repaint cheap.
  font.setStyleStrategy(QFont::PreferNoShaping);
  return font;
}

}  // namespace

TFormLog::TFormLog(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(ApplicationTitle);
  setFont(WindowFont());

  MainMenu = menuBar();
  MenuFile = MainMenu->addMenu(QStringLiteral(TVL_MENU_FILE));
  MenuFileOpen = MenuFile->addAction(QStringLiteral(TVL_MENU_OPEN));
  MenuFileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  N1 = MenuFile->addSeparator();
  MenuFileExit = MenuFile->addAction(QStringLiteral(TVL_MENU_EXIT));
  MenuFileExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
  for (QAction* a : {MenuFileOpen, MenuFileExit}) a->setShortcutContext(Qt::WindowShortcut);
  connect(MenuFileOpen, &QAction::triggered, this,
          [this] { TApplication::Guarded([this] { MenuFileOpenClick(); }); });
  connect(MenuFileExit, &QAction::triggered, this,
          [this] { TApplication::Guarded([this] { MenuFileExitClick(); }); });

  OD = new TOpenDialog(this);
  OD->SetFilter(QStringLiteral(TVL_LOG_FILTER));
  OD->SetDefaultExt(QStringLiteral(".TVL"));

  List = new TLogListView(this);
  setCentralWidget(List);
  List->setFocus();
  TakeTextPolicy();

  // Designed with the list at 548 x 485 inside an outer frame of 556 x 539; the window system
  // chooses the position.
  resize(548, 485 + MainMenu->sizeHint().height());

  TApplication::Guarded([this] { FormCreate(); });
}

TFormLog::~TFormLog() {
  if (FormLog == this) FormLog = nullptr;
}

void TFormLog::FormCreate() { InitLogStore(); }

void TFormLog::FormClose() { DoneLogStore(); }

void TFormLog::MenuFileOpenClick() {
  if (!OD->Execute()) return;
  LoadLog(OD->FileName());
  FillList();
}

void TFormLog::MenuFileExitClick() { close(); }

void TFormLog::closeEvent(QCloseEvent* event) {
  if (!closed_) {
    closed_ = true;
    FormClose();
  }
  event->accept();
}

void TFormLog::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) TakeTextPolicy();
  QMainWindow::changeEvent(event);
}

void TFormLog::LoadLog(const QString& fileName) {
  // Silent: the list shows what the store holds. Memory that runs out here fails the load, as
  // any other failure does.
  try {
    (void)LoadLogIntoStore(QFile::encodeName(fileName).toStdString());
  } catch (const std::bad_alloc&) {
  }
}

void TFormLog::TakeTextPolicy() {
  // The entries' texts are in the ANSI code page that Windows has for the user's locale; the
  // program's own stay Windows-1252. What the system decides never fails.
  const TextPolicy policy = *ChooseTextPolicy({});
  List->Items()->SetEntryCodePage(*policy.entries);
  timeSeparator_ = policy.timeSeparator;
}

void TFormLog::FillList() {
  TWaitCursor wait;  // declared first so that it is reset after the list has been redrawn
  TListUpdate update(*List);
  TLogListModel& items = *List->Items();
  items.Clear();
  wait.Set();
  try {
    items.AddStoreEntries(timeSeparator_);
  } catch (const std::bad_alloc&) {
    MemoryFailures::MakeRoom();  // for ending the update and for the box that follows
    throw;
  }
}

}  // namespace tvl
