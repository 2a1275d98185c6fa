// The real window, menu, dialog and list, driven offscreen.
#include <fcntl.h>
#include <unistd.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "Application.h"
#include "LocaleTexts.h"
#include "LogView.h"
#include "LogWriter.h"
#include "SampleLog.h"
#include "tvl/ColumnLayout.h"
#include "tvl/ControlMarks.h"
#include "tvl/EntryPresentation.h"
#include "MemoryReserve.h"
#include "tvl/System.h"
#include "tvl/TextPolicy.h"

// Lets a test make the allocation of the entry table fail: this calloc stands in for the C
// library's. AddressSanitizer brings its own allocation functions, so there the test is skipped.
#if defined(__SANITIZE_ADDRESS__)
#define TVL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TVL_ASAN 1
#endif
#endif

namespace {
bool failTableAllocation = false;
// Set when the table's allocation fails while failEveryNewAfterTable is set: from then on every
// operator new throws, as when memory has run out, until the test clears it.
bool failEveryNewAfterTable = false;
bool failEveryNew = false;
// The next operator new of this many bytes fails (0: none).
std::size_t failNextNewOfSize = 0;
// While set, every operator new is counted; the one of number failAtNew (from 1) fails.
bool countNews = false;
long newsCounted = 0;
long failAtNew = 0;
// Memory that runs out: once armed, the first operator new of 1 MiB or more fails, and from then
// on every one fails while the memory reserve is held; giving the reserve back makes room again.
bool exhaustAtLargeNew = false;
bool exhausted = false;
}  // namespace

#ifndef TVL_ASAN
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* calloc(std::size_t n, std::size_t size) noexcept {
  if (failTableAllocation && n == tvl::MaxLogEntries && size == sizeof(tvl::TLogEntry)) {
    failEveryNew = failEveryNewAfterTable;
    return nullptr;
  }
  return __libc_calloc(n, size);
}

// The thread the tests run on (set first thing in main): failures are made there only. Qt's helper
// threads (the file dialog's gatherer) allocate on their own schedule, and one that meets a made
// failure ends the program inside Qt, whatever the viewer does.
thread_local bool onTestThread = false;

// As the C++ library's: an allocation that fails calls the new handler, which may make room and
// have it tried again, or throws.
void* operator new(std::size_t size) {
  if (!onTestThread) {
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
  }
  bool fail = countNews && ++newsCounted == failAtNew;
  if (failNextNewOfSize != 0 && size == failNextNewOfSize) {
    failNextNewOfSize = 0;
    fail = true;
  }
  if (exhaustAtLargeNew && size >= (1u << 20)) {
    exhaustAtLargeNew = false;
    exhausted = true;
  }
  for (;;) {
    if (exhausted && !tvl::MemoryReserve::Held()) exhausted = false;
    void* p = fail || failEveryNew || exhausted ? nullptr : std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) return p;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
    fail = false;  // an injected failure happens once
  }
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace tvl {
namespace {

using testing::BuildContent;
using testing::Bytes;
using testing::MakeEntry;
using testing::TempDir;
using testing::Wrap;

// A folder that holds a planted Qt settings file for the user; it lives for the whole run.
const std::string& plantedSettingsFolder() {
  static const TempDir folder;
  return folder.path();
}

std::vector<TLogEntry> Entries(int n, const std::string& tag) {
  std::vector<TLogEntry> v;
  for (int i = 0; i < n; ++i) {
    v.push_back(MakeEntry(lkFileCreated, "C:\\" + tag + "\\Datei " + std::to_string(i) + ".dll"));
  }
  return v;
}

// Answers the modal windows the code under test opens: the next file dialog gets the name (or is
// cancelled when the name is empty), every error box is recorded and closed.
class ModalDriver : public QObject {
 public:
  explicit ModalDriver(int intervalMs = 5) {
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start();
  }
  void AnswerDialog(const QString& name) { answers_.push_back(name); }
  // Run right before and right after the next name is accepted.
  std::function<void()> beforeAccept;
  std::function<void()> afterAccept;

  QStringList boxTexts;
  QStringList boxTitles;
  QStringList nameBoxTexts;  // what the dialog's name box held when it came up
  bool cursorWasWaitingAtBox = false;

 private:
  void Poll() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible()) continue;
      if (auto* dlg = qobject_cast<QFileDialog*>(w)) {
        if (answers_.empty()) continue;
        auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        // Answer as a person would: once the dialog is active and the name box has the focus.
        if (QApplication::activeWindow() != dlg) {
          dlg->activateWindow();
          continue;
        }
        if (!edit->hasFocus()) {
          edit->setFocus();
          continue;
        }
        const QString name = answers_.front();
        answers_.erase(answers_.begin());
        nameBoxTexts << edit->text();
        if (name.isEmpty()) {
          dlg->reject();
        } else {
          edit->setText(name);  // as typed into the name box
          if (beforeAccept) std::exchange(beforeAccept, nullptr)();
          static_cast<QDialog*>(dlg)->accept();
          if (afterAccept) std::exchange(afterAccept, nullptr)();
        }
      } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
        boxTexts << box->text();
        boxTitles << box->windowTitle();
        cursorWasWaitingAtBox = QApplication::overrideCursor() != nullptr;
        QCOMPARE(box->icon(), QMessageBox::Critical);
        box->accept();
      }
    }
  }

  QTimer timer_;
  std::vector<QString> answers_;
};

// Collects what is written to stderr while it lives.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrCapture() { Stop(); }
  QString Stop() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_, 2);
      ::close(saved_);
      saved_ = -1;
    }
    QFile f(QString::fromStdString(file_));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

 private:
  TempDir dir_;
  std::string file_ = dir_.File("stderr");
  int saved_ = -1;
};

// Drags the divider at the right edge of a column by dx pixels, as a person does with the mouse.
void DragDivider(QHeaderView* h, int column, int dx) {
  const int y = h->height() / 2;
  const QPoint from(h->sectionViewportPosition(column) + h->sectionSize(column) - 1, y);
  QTest::mousePress(h->viewport(), Qt::LeftButton, {}, from);
  QTest::mouseMove(h->viewport(), from + QPoint(dx / 2, 0));
  QTest::mouseMove(h->viewport(), from + QPoint(dx, 0));
  QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, from + QPoint(dx, 0));
}

QList<int> Widths(QHeaderView* h) { return {h->sectionSize(0), h->sectionSize(1), h->sectionSize(2)}; }

class ViewerTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TFormLog> form;
  std::unique_ptr<QAbstractItemModelTester> tester;
  std::unique_ptr<TempDir> dir;

  TLogListModel& Items() { return *form->List->Items(); }

  // The open command with the given answer for the dialog ("" cancels).
  void Open(const QString& name, ModalDriver* driver = nullptr) {
    std::optional<ModalDriver> local;
    ModalDriver& d = driver ? *driver : local.emplace();
    d.AnswerDialog(name);
    form->MenuFileOpen->trigger();
  }

  QString WriteLog(const std::string& name, const Bytes& content) {
    return QString::fromStdString(dir->Write(name, Wrap(content)));
  }

  static long ResidentKiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
  }

  static QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QStringList Row(int row) { return {Items().Text(row, 0), Items().Text(row, 1), Items().Text(row, 2)}; }

  // Waits until the delayed layout after a rebuild has shown or hidden the vertical scroll bar.
  void WaitForScrollBar(bool visible) {
    QTRY_COMPARE(form->List->verticalScrollBar()->isVisible(), visible);
    QCoreApplication::processEvents();
  }

  // What a cell would show of its text, and whether its text is shortened there.
  struct CellLook {
    Qt::TextElideMode mode;
    QString shown;
  };
  CellLook Look(int row, int column) {
    struct Probe : QStyledItemDelegate {
      static void Init(QAbstractItemDelegate* d, QStyleOptionViewItem* o, const QModelIndex& i) {
        // initStyleOption is protected; the member pointer through Probe reaches it, and the
        // call dispatches to the list's own delegate.
        (static_cast<QStyledItemDelegate*>(d)->*(&Probe::initStyleOption))(o, i);
      }
    };
    TLogListView* list = form->List;
    const QModelIndex index = Items().index(row, column);
    QStyleOptionViewItem o;
    o.initFrom(list);
    o.widget = list;
    o.rect = list->visualRect(index);
    Probe::Init(list->itemDelegate(), &o, index);
    // What the cell shows, and of that what the style draws in the cell less its margins.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    return {o.textElideMode, QFontMetricsF(list->font())
                                 .elidedText(list->ShownText(index), o.textElideMode, list->columnWidth(column) - 2 * margin)};
  }

  // The characters that the cell's tooltip shows: its label's text, read as the label reads it (as
  // rich text where Qt takes it for rich text), or empty where no tooltip shows.
  QString ToolTipAt(int row, int column) {
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) return QStringLiteral("(tooltip stays)");
    QTreeView* list = form->List;
    const QPoint at = list->visualRect(Items().index(row, column)).center();
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &help);
    if (!QToolTip::isVisible()) return QString();
    const QString text = QToolTip::text();
    if (!Qt::mightBeRichText(text)) return text;
    QTextDocument shown;
    shown.setHtml(text);
    return shown.toPlainText();
  }

 private slots:
  void init() {
    dir = std::make_unique<TempDir>();
    form = std::make_unique<TFormLog>();
    FormLog = form.get();
    tester = std::make_unique<QAbstractItemModelTester>(
        form->List->Items(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  }

  void cleanup() {
    tester.reset();
    form.reset();
    DoneLogStore();
  }

  void startsEmptyWithItsSettings() {
    QCOMPARE(Items().rowCount(), 0);
    QVERIFY(LogEntries != nullptr);
    QCOMPARE(form->windowTitle(), ApplicationTitle);
    QCOMPARE(form->MenuFile->title(), QStringLiteral("&Datei"));
    QCOMPARE(form->MenuFileOpen->text(), QStringLiteral("Ö&ffnen"));
    QCOMPARE(form->MenuFileExit->text(), QStringLiteral("&Beenden"));
    QVERIFY(form->N1->isSeparator());
    QCOMPARE(form->MenuFileOpen->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Strg+O"));
    QCOMPARE(form->MenuFileExit->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Alt+F4"));
    QCOMPARE(form->MenuFile->actions(), (QList<QAction*>{form->MenuFileOpen, form->N1, form->MenuFileExit}));
    QCOMPARE(Items().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Aktion"));
    QCOMPARE(Items().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Daten (1)"));
    QCOMPARE(Items().headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Daten (2)"));
    QCOMPARE(form->centralWidget(), form->List);
    QCOMPARE(form->font().pointSize(), 8);
    QFileDialog* dlg = form->OD->Dialog();
    QCOMPARE(dlg->nameFilters(), QStringList{QStringLiteral("Tarvok Install Protokolle (*.TVL)")});
    QCOMPARE(dlg->defaultSuffix(), QStringLiteral("TVL"));
    QCOMPARE(dlg->fileMode(), QFileDialog::AnyFile);
    QCOMPARE(dlg->acceptMode(), QFileDialog::AcceptOpen);
    QVERIFY(dlg->testOption(QFileDialog::DontUseNativeDialog));
    QVERIFY(!(dlg->filter() & QDir::CaseSensitive));
    QCOMPARE(NameFiltersOf(QStringLiteral("A (*.a)|*.a|B|*.b;*.c")),
             (QStringList{QStringLiteral("A (*.a)"), QStringLiteral("B (*.b *.c)")}));
    QVERIFY(!form->List->header()->sectionsClickable());
    QVERIFY(!form->List->header()->sectionsMovable());
    QVERIFY(!form->List->isSortingEnabled());
  }

  void openingTheSampleListsEveryEntry() {
    QSignalSpy resets(form->List->Items(), &QAbstractItemModel::modelReset);
    Open(QStringLiteral(TVL_SOURCE_DIR "/examples/sample.TVL"));
    QCOMPARE(resets.count(), 1);  // one batched rebuild
    QCOMPARE(Items().rowCount(), LogHeader.EntryCount);
    QVERIFY(Items().rowCount() > 10);
    for (int i = 0; i < Items().rowCount(); ++i) {
      const EntryTexts t = DescribeEntry(LogEntries[static_cast<std::size_t>(i)], form->TimeSeparator());
      QCOMPARE(Row(i), (QStringList{QString::fromStdU16String(CodePage::Windows1252().ToUtf16(t.ActionText)),
                                    QString::fromStdU16String(CodePage::Windows1252().ToUtf16(t.DataText1)),
                                    QString::fromStdU16String(CodePage::Windows1252().ToUtf16(t.DataText2))}));
    }
    QCOMPARE(Items().Text(8, 0), QStringLiteral("Registryschlüssel erstellt"));
    QCOMPARE(form->windowTitle(), ApplicationTitle);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(!form->List->selectionModel()->hasSelection());
  }

  // The entries' texts in the ANSI code page that Windows has for the user's locale; the program's
  // own texts stay as they are. Run under a locale whose page TVL_EXPECT_ANSI_CODE_PAGE names.
  void entryTextsAreReadInTheLocalesAnsiCodePage() {
    const int page = ChooseTextPolicy({})->entries->Number();
    if (const QByteArray expected = qgetenv("TVL_EXPECT_ANSI_CODE_PAGE"); !expected.isEmpty()) {
      QCOMPARE(page, expected.toInt());
    }
    std::vector<TLogEntry> entries;
    QStringList shown;
    for (const testing::LocaleText& text : testing::LocaleTexts) {
      if (text.codePage != page) continue;
      entries.push_back(MakeEntry(lkRegKeyCreated, text.bytes));
      shown << QString::fromStdU16String(std::u16string(text.shown));
    }
    if (entries.empty()) QSKIP("no texts for this code page");
    Open(WriteLog("texte.TVL", BuildContent(entries)));
    QCOMPARE(Items().rowCount(), shown.size());
    for (int i = 0; i < shown.size(); ++i) {
      QCOMPARE(Items().Text(i, 1), shown[i]);
      QCOMPARE(Items().Text(i, 0), QStringLiteral("Registryschlüssel erstellt"));
    }
  }

  void cancelKeepsRowsSelectionAndScroll() {
    Open(WriteLog("big.TVL", BuildContent(Entries(MaxLogEntries, "big"))));
    QCOMPARE(Items().rowCount(), MaxLogEntries);
    form->List->setFocus();
    form->List->setCurrentIndex(Items().index(100, 2));
    form->List->verticalScrollBar()->setValue(2000);
    const QModelIndexList selected = form->List->selectionModel()->selectedIndexes();
    QCOMPARE(selected, QModelIndexList{Items().index(100, 0)});
    QSignalSpy resets(form->List->Items(), &QAbstractItemModel::modelReset);
    Open(QString());
    QCOMPARE(resets.count(), 0);
    QCOMPARE(Items().rowCount(), MaxLogEntries);
    QCOMPARE(form->List->selectionModel()->selectedIndexes(), selected);
    QCOMPARE(form->List->verticalScrollBar()->value(), 2000);
  }

  void missingNameShowsThePreviousLogAgain() {
    Open(WriteLog("ten.TVL", BuildContent(Entries(10, "zehn"))));
    QStringList before;
    for (int i = 0; i < 10; ++i) before << Row(i);
    Open(QString::fromStdString(dir->File("gibt-es-nicht.TVL")));
    QCOMPARE(Items().rowCount(), 10);
    QStringList after;
    for (int i = 0; i < 10; ++i) after << Row(i);
    QCOMPARE(after, before);
    QCOMPARE(form->OD->FileName(), QString::fromStdString(dir->File("gibt-es-nicht.TVL")));
  }

  void damagedFileShowsWhatTheStoreHolds() {
    Open(WriteLog("ten.TVL", BuildContent(Entries(10, "zehn"))));
    Open(QString::fromStdString(dir->Write("leer.TVL", {})));
    QCOMPARE(Items().rowCount(), 0);
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void smallerLogAfterLargerAndTheSameFileTwice() {
    Open(WriteLog("ten.TVL", BuildContent(Entries(10, "zehn"))));
    const QString three = WriteLog("three.TVL", BuildContent(Entries(3, "drei")));
    Open(three);
    QCOMPARE(Items().rowCount(), 3);
    QCOMPARE(Items().Text(2, 1), QStringLiteral("C:\\drei\\Datei 2.dll"));
    Open(three);
    QCOMPARE(Items().rowCount(), 3);
    QCOMPARE(Items().Text(2, 1), QStringLiteral("C:\\drei\\Datei 2.dll"));
  }

  void fullTableGives4096Rows() {
    Open(WriteLog("full.TVL", BuildContent(Entries(MaxLogEntries, "voll"))));
    QCOMPARE(Items().rowCount(), 4096);
    QCOMPARE(Items().Text(4095, 1), QStringLiteral("C:\\voll\\Datei 4095.dll"));
  }

  void undescribableDateStopsTheRebuildWithAnErrorBox() {
    std::vector<TLogEntry> entries = Entries(2, "ok");
    entries.push_back(testing::MakeFileBackup("C:\\kaputt.dll", std::numeric_limits<double>::infinity(), 5));
    entries.push_back(MakeEntry(lkDirCreated, "C:\\danach"));
    ModalDriver driver;
    Open(WriteLog("date.TVL", BuildContent(entries)), &driver);
    QCOMPARE(driver.boxTexts,
             QStringList{QStringLiteral("Das Datum der Datei kann nicht umgewandelt werden: inf")});
    QCOMPARE(driver.boxTitles, QStringList{ApplicationTitle});
    QVERIFY(!driver.cursorWasWaitingAtBox);  // the rebuild ended before the box came up
    QCOMPARE(Items().rowCount(), 2);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(form->List->viewport()->updatesEnabled());
    // The window goes on working.
    Open(WriteLog("three.TVL", BuildContent(Entries(3, "drei"))));
    QCOMPARE(Items().rowCount(), 3);
  }

  void dialogRemembersTheAcceptedName() {
    const QString path = WriteLog("merken.TVL", BuildContent(Entries(1, "m")));
    ModalDriver driver;
    Open(path, &driver);
    Open(QString(), &driver);
    QCOMPARE(driver.nameBoxTexts.size(), 2);
    QCOMPARE(driver.nameBoxTexts[0], QString());
    QCOMPARE(driver.nameBoxTexts[1], QStringLiteral("merken.TVL"));
    QCOMPARE(form->OD->FileName(), path);
    QCOMPARE(QDir(form->OD->Dialog()->directory()).absolutePath(), QString::fromStdString(dir->path()));
  }

  void onlyTheFirstCellIsSelectedAndEditable() {
    Open(WriteLog("ten.TVL", BuildContent(Entries(10, "zehn"))));
    QTreeView* list = form->List;
    list->setFocus();
    const QRect cell = list->visualRect(Items().index(3, 2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(list->selectionModel()->selectedIndexes(), QModelIndexList{Items().index(3, 0)});
    QCOMPARE(list->currentIndex(), Items().index(3, 0));
    QTest::keyClick(list, Qt::Key_F2);
    QTRY_VERIFY(form->List->IsEditing());
    auto* editor = list->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Bearbeitet"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(Items().Text(3, 0), QStringLiteral("Bearbeitet"));
    QCOMPARE(LogEntries[3].Kind, lkFileCreated);  // the store is untouched
    QVERIFY(!(Items().flags(Items().index(3, 1)) & Qt::ItemIsEditable));
    QVERIFY(!Items().setData(Items().index(3, 1), QStringLiteral("x"), Qt::EditRole));
    // The next rebuild discards the edit.
    Open(form->OD->FileName());
    QCOMPARE(Items().Text(3, 0), QStringLiteral("Datei erstellt"));
  }

  void selectionShowsOnlyWithFocus() {
    Open(WriteLog("ten.TVL", BuildContent(Entries(10, "zehn"))));
    QTreeView* list = form->List;
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    list->setFocus();
    list->setCurrentIndex(Items().index(2, 0));
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.widget = list;
    option.state |= QStyle::State_Selected;
    auto* delegate = static_cast<QStyledItemDelegate*>(list->itemDelegate());
    // initStyleOption is protected; go through a subclass that exposes it.
    struct Probe : QStyledItemDelegate {
      static bool Selected(QStyledItemDelegate* d, QStyleOptionViewItem o, const QModelIndex& i) {
        (d->*(&Probe::initStyleOption))(&o, i);
        return o.state & QStyle::State_Selected;
      }
    };
    QTRY_VERIFY(list->hasFocus());
    QVERIFY(Probe::Selected(delegate, option, Items().index(2, 0)));
    auto* other = new QLineEdit(form.get());
    other->show();
    other->setFocus();
    QTRY_VERIFY(!list->hasFocus());
    QVERIFY(!Probe::Selected(delegate, option, Items().index(2, 0)));
  }

  void headerClicksChangeNothing() {
    Open(WriteLog("ten.TVL", BuildContent(Entries(10, "zehn"))));
    const QStringList first = Row(0);
    QHeaderView* h = form->List->header();
    QSignalSpy clicks(h, &QHeaderView::sectionClicked);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(1) + 5, h->height() / 2));
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(Row(0), first);
    QCOMPARE(h->logicalIndex(0), 0);
  }

  void widthIsSharedOutOnEverySizeChange() {
    QHeaderView* h = form->List->header();
    QWidget* viewport = form->List->viewport();
    const auto sum = [h] { return h->sectionSize(0) + h->sectionSize(1) + h->sectionSize(2); };
    form->resize(700, 500);
    QTRY_COMPARE(sum(), viewport->width());
    // Nothing dragged: the widths follow the viewport as the scroll bar comes and goes.
    const QString sixty = WriteLog("sechzig.TVL", BuildContent(Entries(60, "sechzig")));
    const QString three = WriteLog("drei.TVL", BuildContent(Entries(3, "drei")));
    const int wide = viewport->width();
    Open(sixty);
    WaitForScrollBar(true);
    QVERIFY(viewport->width() < wide);
    QCOMPARE(sum(), viewport->width());
    Open(three);
    WaitForScrollBar(false);
    QCOMPARE(sum(), wide);
    // A dragged width lasts through rebuilds, whichever way the scroll bar goes.
    DragDivider(h, 0, 80);
    const QList<int> dragged = Widths(h);
    QVERIFY(dragged[0] > wide / 3 + 40);
    Open(sixty);
    WaitForScrollBar(true);
    QCOMPARE(Widths(h), dragged);
    Open(three);
    WaitForScrollBar(false);
    QCOMPARE(Widths(h), dragged);
    // ... until the list changes size.
    form->resize(900, 500);
    QTRY_VERIFY(Widths(h) != dragged);
    QCOMPARE(sum(), viewport->width());
  }

  void widthIsSharedOutByWhatTheColumnsHold() {
    QHeaderView* h = form->List->header();
    QWidget* viewport = form->List->viewport();
    const int need = form->List->ActionNeed();
    // The widest action text in this font, plus margins, whatever it is; a real width.
    QVERIFY(need > QFontMetrics(form->List->font()).horizontalAdvance(QStringLiteral("Sicherungskopie von")));
    const QSize designed = form->size();  // the client size the window starts with
    for (const int outer : {designed.width(), 1280, 300}) {
      form->resize(outer, designed.height());
      QTRY_COMPARE(h->sectionSize(0) + h->sectionSize(1) + h->sectionSize(2), viewport->width());
      const int vp = viewport->width();
      QVERIFY2(h->sectionSize(0) == std::min(need, vp * 2 / 5), qPrintable(QString::number(outer)));
      QVERIFY(std::abs(h->sectionSize(1) - h->sectionSize(2)) <= 1);
    }
    form->resize(1280, designed.height());
    QTRY_COMPARE(h->sectionSize(0), need);  // room enough: "Aktion" shows every caption whole
  }

  void longTextsKeepBothEndsAndShowWholeAsTooltip() {
    const char* const markup = "<b>fett</b> &amp; <i>kursiv</i><br>und  zwei Leerzeichen, lang genug";
    const std::string path = "C:\\Programme\\Müller Software\\Lagerverwaltung\\Module\\Lager.exe";
    std::string cp1252;
    for (const char c : QString::fromStdString(path).toLatin1()) cp1252 += c;
    Open(WriteLog("lang.TVL",
                  BuildContent({MakeEntry(lkFileCreated, cp1252), MakeEntry(lkFileCreated, "C:\\a"),
                                MakeEntry(lkVariableValue,
                                          "ZIELVERZEICHNIS_FUER_DIE_MODULE_"
                                          "DER_LAGERVERWALTUNG_UND_DIE_HILFE"),
                                MakeEntry(lkVariableValue, markup)})));
    form->resize(400, 539);
    QTRY_VERIFY(form->List->header()->sectionSize(1) < 200);
    const QString whole = QString::fromStdString(path);
    // A path keeps its file name and as much of its beginning as fits.
    const QString data = Look(0, 1).shown;
    QVERIFY2(data.startsWith(QStringLiteral("C:\\Pro")) && data.endsWith(QStringLiteral("\u2026\\Lager.exe")),
             qPrintable(data));
    // A text without a backslash keeps both ends.
    const QString variable = Look(2, 1).shown;
    QVERIFY2(variable.startsWith(QStringLiteral("ZIEL")) && variable.endsWith(QStringLiteral("HILFE")) &&
                 variable.contains(QChar(0x2026)),
             qPrintable(variable));
    QCOMPARE(Look(0, 0).mode, Qt::ElideRight);
    QCOMPARE(ToolTipAt(0, 1), whole);      // shortened: the whole text as tooltip
    QCOMPARE(ToolTipAt(1, 1), QString());  // fits: no tooltip
    QCOMPARE(ToolTipAt(0, 0), QString());
    // A text that looks like HTML shows as written: no bold, no entity read, no line broken.
    QCOMPARE(ToolTipAt(3, 1), QString::fromLatin1(markup));
  }

  // At the size the window is designed at, every file and key name of the sample reads whole.
  void sampleNamesReadWholeAtTheDesignedSize() {
    Open(QStringLiteral(TVL_SOURCE_DIR "/examples/sample.TVL"));
    QTRY_COMPARE(form->List->viewport()->width(), 548 - 2 * form->List->frameWidth());
    int shortened = 0;
    for (int row = 0; row < Items().rowCount(); ++row) {
      for (const int column : {1, 2}) {
        const QString held = Items().Text(row, column), shown = Look(row, column).shown;
        if (shown == held) continue;
        ++shortened;
        const qsizetype slash = held.lastIndexOf(QLatin1Char(0x5C));
        if (slash >= 0)
          QVERIFY2(shown.endsWith(held.mid(slash)), qPrintable(held + QStringLiteral(" -> ") + shown));
      }
    }
    QVERIFY(shortened > 3);  // the designed size does shorten the sample's long paths
  }

  // Marks in the bracket form whatever the fonts: where a font has the control pictures
  // (fonts-noto-core brings them), they are specks at the list's size.
  void controlCharactersShowAsVisibleMarks() {
    Open(WriteLog("steuer.TVL",
                  BuildContent({MakeEntry(lkRegValueSet, "line1\nline2\tend", 0, "a\x1b[2Jb\x81")})));
    const QFontMetrics metrics(form->List->font());
    const QString data1 = Items().data(Items().index(0, 1), Qt::DisplayRole).toString();
    const QString data2 = Items().data(Items().index(0, 2), Qt::DisplayRole).toString();
    QCOMPARE(data1, QStringLiteral("line1\u27E80A\u27E9line2\u27E809\u27E9end"));
    QCOMPARE(data2, QStringLiteral("a\u27E81B\u27E9[2Jb\u27E881\u27E9"));
    // A font that has the control pictures shows the same form.
    QFont pictures(QStringLiteral("Noto Sans"));
    pictures.setPointSize(8);
    form->setFont(pictures);
    QCOMPARE(Items().data(Items().index(0, 1), Qt::DisplayRole).toString(), data1);
    // Every character of the marks can be drawn (the font or Qt's fallback has it).
    for (const QChar c : data1 + data2) QVERIFY2(metrics.inFontUcs4(c.unicode()), qPrintable(QString(c)));
    // The texts the list holds, and what an edit starts from, are unchanged.
    QCOMPARE(Items().Text(0, 1), QStringLiteral("line1\nline2\tend"));
    QCOMPARE(Items().data(Items().index(0, 1), Qt::EditRole).toString(), QStringLiteral("line1\nline2\tend"));
    QCOMPARE(Look(0, 1).shown, data1);
  }

  // A row is one line whatever its texts hold: every character at which the text layout starts a
  // new line (asked of the layout itself, for every character of the first plane) shows as a mark,
  // a row holding one is as high as any, and its tooltip gives the whole text.
  void aRowIsOneLineWhateverItsText() {
    QString breaking;
    QTextOption oneLine;
    oneLine.setWrapMode(QTextOption::ManualWrap);
    // Where a line breaks does not depend on the font: the list's alone, without the fonts that
    // would be looked for every script of the plane.
    QFont font = form->List->font();
    font.setStyleStrategy(QFont::NoFontMerging);
    for (char32_t c = 0; c < 0x10000; ++c) {
      if (QChar::isSurrogate(c)) continue;
      QTextLayout layout(QStringLiteral("a") + QChar(c) + QStringLiteral("b"), font);
      layout.setTextOption(oneLine);
      layout.beginLayout();
      int lines = 0;
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) ++lines;
      layout.endLayout();
      if (lines > 1) breaking += QChar(c);
    }
    QVERIFY(breaking.contains(QChar(0x2028)));  // the layout is asked what it breaks at
    const QString utf8 = QStringLiteral("Zeile 1") + breaking + QStringLiteral("Ende");
    const QString plain = QStringLiteral("Zeile 1 Ende");
    const CodePage& page = *CodePage::Get(Utf8CodePage);
    {
      TListUpdate update(*form->List);
      Items().Clear();
      Items().SetEntryCodePage(page);
      Items().Add(DescribeEntry(MakeEntry(lkRegValueSet, utf8.toStdString(), 0, utf8.toStdString()), ':'));
      Items().Add(DescribeEntry(MakeEntry(lkRegValueSet, plain.toStdString(), 0, plain.toStdString()), ':'));
    }
    for (const int row : {0, 1}) {
      const QString shown = Items().data(Items().index(row, 1), Qt::DisplayRole).toString();
      for (const QChar c : breaking) QVERIFY2(!shown.contains(c), qPrintable(QString::number(c.unicode(), 16)));
    }
    // Each breaking character as its code in brackets: two hex digits up to FF, else four.
    QString marked = QStringLiteral("Zeile 1");
    for (const QChar c : breaking) {
      marked += QChar(0x27E8) + QStringLiteral("%1").arg(c.unicode(), c.unicode() > 0xFF ? 4 : 2, 16, QChar(u'0')).toUpper() +
                QChar(0x27E9);
    }
    marked += QStringLiteral("Ende");
    QCOMPARE(Items().data(Items().index(0, 1), Qt::DisplayRole).toString(), marked);
    QCOMPARE(form->List->sizeHintForRow(0), form->List->sizeHintForRow(1));
    QCOMPARE(form->List->visualRect(Items().index(0, 1)).height(),
             form->List->visualRect(Items().index(1, 1)).height());
    // Shortened, the cell's tooltip gives the whole text.
    form->List->header()->resizeSection(1, 60);
    QCOMPARE(ToolTipAt(0, 1), Items().data(Items().index(0, 1), Qt::DisplayRole).toString());
  }

  // Memory that runs out inside a load fails the load, like any other failure: no box, and the
  // rebuild runs, so the list shows what the store holds.
  void aLoadThatRunsOutOfMemoryFailsAndTheRebuildRuns() {
#ifdef TVL_ASAN
    QSKIP("allocation failures are injected through operator new, which AddressSanitizer owns");
#endif
    Open(WriteLog("ten.TVL", BuildContent(Entries(10, "zehn"))));
    ModalDriver driver;
    driver.beforeAccept = [] { failNextNewOfSize = 65536; };  // the loader's input buffer
    Open(WriteLog("three.TVL", BuildContent(Entries(3, "drei"))), &driver);
    QCOMPARE(failNextNewOfSize, std::size_t{0});  // the buffer was asked for, and refused
    QVERIFY(driver.boxTexts.isEmpty());
    QCOMPARE(LogHeader.EntryCount, 0);  // the header was cleared before the buffer was asked for
    QCOMPARE(Items().rowCount(), 0);
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  // Memory runs out half-way through a rebuild: the rows added stay, the update ends and the box
  // shows (the reserve makes room for both), and the viewer goes on with its reserve held again.
  void aRebuildThatRunsOutOfMemoryKeepsItsRowsAndGoesOn() {
#ifdef TVL_ASAN
    QSKIP("allocation failures are injected through operator new, which AddressSanitizer owns");
#endif
    QVERIFY(MemoryReserve::Held());
    std::vector<TLogEntry> longRows;
    for (int i = 0; i < MaxLogEntries; ++i) {
      longRows.push_back(MakeEntry(lkFileCreated, "C:\\" + std::string(200, 'x') + std::to_string(i)));
    }
    const QString log = WriteLog("lang.TVL", BuildContent(longRows));
    ModalDriver driver;
    driver.beforeAccept = [] { exhaustAtLargeNew = true; };
    Open(log, &driver);
    exhaustAtLargeNew = false;
    QVERIFY(!exhausted);
    QCOMPARE(driver.boxTexts, QStringList{QStringLiteral("Zu wenig Arbeitsspeicher")});
    QVERIFY(!driver.cursorWasWaitingAtBox);
    QVERIFY2(Items().rowCount() > 100 && Items().rowCount() < MaxLogEntries,
             qPrintable(QString::number(Items().rowCount())));
    QCOMPARE(Items().Text(100, 1), QString::fromStdString("C:\\" + std::string(200, 'x') + "100"));
    QVERIFY(form->List->viewport()->updatesEnabled());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(MemoryReserve::Held());
    Open(log, &driver);
    QCOMPARE(Items().rowCount(), MaxLogEntries);
  }

  // One allocation fails, at points spread over a whole open once the name is accepted (the
  // dialog's end, the load, the rebuild, ending the update, the layout, the paint): the program goes on, the
  // box shows once at most, never from inside a paint, and the next open works.
  void anAllocationThatFailsAnywhereInAnOpenNeverEndsTheProgram() {
#ifdef TVL_ASAN
    QSKIP("allocation failures are injected through operator new, which AddressSanitizer owns");
#endif
    tester.reset();  // the model tester's own allocations are not the viewer's
    // A box shown from inside a paint, or a failure let out of one, makes Qt say so.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Recursive repaint|endPaint|paint device")));
    std::vector<TLogEntry> entries = Entries(300, "punkt");
    entries.push_back(MakeEntry(lkRegValueSet, "Zeile 1\nZeile 2\t\x81 Trenn\xADstrich", 0, "\xE4\xF6\xFC"));
    const QString log = WriteLog("punkte.TVL", BuildContent(entries));
    const int rows = static_cast<int>(entries.size());
    {
      ModalDriver counting;
      counting.afterAccept = [] {
        newsCounted = 0;
        failAtNew = 0;
        countNews = true;
      };
      Open(log, &counting);
      QCoreApplication::processEvents();
      countNews = false;
    }
    const long total = newsCounted;
    QVERIFY2(total > 200, qPrintable(QString::number(total)));
    const int Points = qEnvironmentVariableIsSet("TVL_ALLOCATION_POINTS")
                           ? qEnvironmentVariableIntValue("TVL_ALLOCATION_POINTS")
                           : 60;
    for (int k = 0; k < Points; ++k) {
      const long point = 1 + k * (total - 1) / (Points - 1);
      QTest::qWait(1);
      ModalDriver driver;
      driver.afterAccept = [point] {
        newsCounted = 0;
        failAtNew = point;
        countNews = true;
      };
      Open(log, &driver);
      // A failure kept for after the event is shown from the loop: what the open posted (the
      // paint), then what that posted (the box), is handled.
      for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
      }
      countNews = false;
      failAtNew = 0;
      QVERIFY2(driver.boxTexts.size() <= 1, qPrintable(QStringLiteral("allocation %1 of %2: %3 boxes")
                                                           .arg(point)
                                                           .arg(total)
                                                           .arg(driver.boxTexts.size())));
      QVERIFY(QApplication::overrideCursor() == nullptr);
      QVERIFY(form->List->viewport()->updatesEnabled());
      Open(log);
      QCOMPARE(Items().rowCount(), rows);
      QCOMPARE(Items().Text(rows - 1, 2), QStringLiteral("\u00E4\u00F6\u00FC"));
      QVERIFY(MemoryReserve::Held());
    }
  }

  void columnsHaveNoMinimumWidth() {
    QHeaderView* h = form->List->header();
    QCOMPARE(h->minimumSectionSize(), 0);
    DragDivider(h, 1, -h->sectionSize(1) - 20);
    QCOMPARE(h->sectionSize(1), 0);
  }

  // The list is redrawn with its rows while the wait cursor still shows; only then is it reset.
  void waitCursorLastsUntilTheListIsRedrawn() {
    struct PaintProbe : QObject {
      int paints = 0;
      int paintsWithWaitCursor = 0;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
          ++paints;
          if (QApplication::overrideCursor() != nullptr) ++paintsWithWaitCursor;
        }
        return false;
      }
    } probe;
    QCoreApplication::processEvents();
    form->List->viewport()->installEventFilter(&probe);
    Open(WriteLog("ten.TVL", BuildContent(Entries(10, "zehn"))));
    QCOMPARE(probe.paintsWithWaitCursor, 1);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    form->List->viewport()->removeEventFilter(&probe);
  }

  void windowAndApplicationCarryTheIconsThreeImages() {
    // 32 x 32 in 16 and in 256 colours, 16 x 16 in 16 colours.
    for (const auto& [image, size] :
         {std::pair{"32-16", 32}, std::pair{"32-256", 32}, std::pair{"16-16", 16}}) {
      const QImage picture(QStringLiteral(":/tvlview/tvlview-%1.png").arg(QLatin1String(image)));
      QCOMPARE(picture.size(), QSize(size, size));
    }
    for (const QIcon& icon : {QApplication::windowIcon(), form->windowIcon()}) {
      QVERIFY(!icon.isNull());
      QList<QSize> sizes = icon.availableSizes();
      std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
      QCOMPARE(sizes, (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(32, 32)}));
    }
  }

  // A Qt settings file planted for the user (see main) neither steers the dialog nor is written to.
  void theDialogNeitherReadsNorWritesSettings() {
    const QString planted = QString::fromStdString(plantedSettingsFolder());
    const QByteArray before = ReadFile(planted + QStringLiteral("/QtProject.conf"));
    QVERIFY(!before.isEmpty());
    QFileDialog* dlg = form->OD->Dialog();
    QVERIFY(QDir(dlg->directory()).absolutePath() != planted);
    QCOMPARE(dlg->history().contains(planted), false);
    QCOMPARE(dlg->viewMode(), QFileDialog::Detail);
    Open(WriteLog("ten.TVL", BuildContent(Entries(10, "zehn"))));
    cleanup();  // the dialog goes with the window: that is when it would save
    QCOMPARE(QDir(planted).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("QtProject.conf")});
    QCOMPARE(ReadFile(planted + QStringLiteral("/QtProject.conf")), before);
  }

  // The separator comes from the POSIX locale (the tests' LOCPATH holds de_DE and fi_FI), read
  // again when Qt announces changed regional settings.
  void regionalTimeSeparatorIsReadAgainOnLocaleChange() {
    const QByteArray old = qgetenv("LC_ALL");
    QEvent change(QEvent::LocaleChange);
    qputenv("LC_ALL", "fi_FI.UTF-8");
    QCoreApplication::sendEvent(qApp, &change);
    QCOMPARE(form->TimeSeparator(), '.');
    Open(WriteLog("date.TVL", BuildContent({testing::MakeFileBackup("C:\\a", 36526.5, 1)})));
    QCOMPARE(Items().Text(0, 2), QStringLiteral("1 Byte, 01.01.2000 12.00"));
    qputenv("LC_ALL", "de_DE.UTF-8");
    QCoreApplication::sendEvent(qApp, &change);
    QCOMPARE(form->TimeSeparator(), ':');
    qputenv("LC_ALL", old);
  }

  void closingReleasesTheStoreOnce() {
    Open(QStringLiteral(TVL_SOURCE_DIR "/examples/sample.TVL"));
    form->MenuFileExit->trigger();
    QVERIFY(!form->isVisible());
    QVERIFY(LogEntries == nullptr);
    InitLogStore();  // a second close must not release anything again
    form->close();
    QVERIFY(LogEntries != nullptr);
    QCOMPARE(form->windowTitle(), ApplicationTitle);
  }

  void failingStoreAllocationShowsABoxAndTheWindowStillWorks() {
#ifdef TVL_ASAN
    QSKIP("allocation failures are injected through calloc, which AddressSanitizer owns");
#endif
    cleanup();
    ModalDriver driver;
    failTableAllocation = true;
    form = std::make_unique<TFormLog>();
    failTableAllocation = false;
    QCOMPARE(driver.boxTexts, QStringList{QStringLiteral("Zu wenig Arbeitsspeicher")});
    QVERIFY(LogEntries == nullptr);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    Open(QStringLiteral(TVL_SOURCE_DIR "/examples/sample.TVL"), &driver);
    QCOMPARE(Items().rowCount(), 0);
    QCOMPARE(driver.boxTexts.size(), 1);
  }

  // Memory runs out at start-up and stays out: not even the error box can be made. The message
  // goes to stderr, the window is still created, and it works once memory is back.
  void failureThatCannotShowItsBoxGoesToStderr() {
#ifdef TVL_ASAN
    QSKIP("allocation failures are injected through calloc, which AddressSanitizer owns");
#endif
    cleanup();
    StderrCapture err;
    failTableAllocation = true;
    failEveryNewAfterTable = true;
    form = std::make_unique<TFormLog>();
    failEveryNew = false;
    failEveryNewAfterTable = false;
    failTableAllocation = false;
    QCOMPARE(err.Stop(), QStringLiteral("tvlview: Zu wenig Arbeitsspeicher\n"));
    QVERIFY(LogEntries == nullptr);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    ModalDriver driver;
    Open(QStringLiteral(TVL_SOURCE_DIR "/examples/sample.TVL"), &driver);
    QCOMPARE(Items().rowCount(), 0);
    QVERIFY(driver.boxTexts.isEmpty());
  }

  // Many open / cancel / failing-open cycles: the window keeps working and its memory stays flat.
  void repeatedOpenCancelAndFailingRebuildsKeepMemoryBounded() {
    const QString good = WriteLog("gut.TVL", BuildContent(Entries(200, "gut")));
    std::vector<TLogEntry> bad = Entries(50, "vorher");
    bad.push_back(testing::MakeFileBackup("C:\\x", std::numeric_limits<double>::quiet_NaN(), 1));
    const QString failing = WriteLog("schlecht.TVL", BuildContent(bad));
    ModalDriver driver(0);
    auto cycle = [&] {
      Open(good, &driver);
      Open(QString(), &driver);
      Open(failing, &driver);
    };
    for (int i = 0; i < 100; ++i) cycle();
    const long warm = ResidentKiB();
    for (int i = 0; i < 900; ++i) cycle();
    const long after = ResidentKiB();
    qInfo("resident memory after 100 cycles: %ld KiB, after 1000: %ld KiB", warm, after);
    QCOMPARE(driver.boxTexts.size(), 1000);
    QCOMPARE(Items().rowCount(), 50);
    QVERIFY(QApplication::overrideCursor() == nullptr);
#ifndef TVL_ASAN  // the sanitizer's quarantine keeps freed memory on purpose
    QVERIFY2(after - warm < 4096,
             qPrintable(QStringLiteral("resident memory grew by %1 KiB").arg(after - warm)));
#endif
  }
};

}  // namespace
}  // namespace tvl

int main(int argc, char** argv) {
#ifndef TVL_ASAN
  onTestThread = true;
#endif
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A Qt settings file for the user that names a last folder, history and view mode for the file
  // dialog: the viewer must not take them (nor write the file).
  const std::string& planted = tvl::plantedSettingsFolder();
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(planted));
  {
    QFile conf(QString::fromStdString(planted + "/QtProject.conf"));
    if (!conf.open(QIODevice::WriteOnly)) return 1;
    const QByteArray url = "file://" + QByteArray::fromStdString(planted);
    conf.write("[FileDialog]\nhistory=" + url + "\nlastVisited=" + url +
               "\nqtVersion=6.4.2\nshortcuts=" + url + "\nsidebarWidth=5\nviewMode=List\n");
  }
  tvl::TApplication app(argc, argv);
  app.SetTitle(tvl::ApplicationTitle);
  tvl::ViewerTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ViewerTest.moc"
