// The list against the style, over the configurations users bring: every style on the machine
// (and one that paints the row under the mouse, as some desktops' styles do), four fonts, a light
// and a dark palette, both directions, a wide and a narrow list, and the states a cell is seen in
// (plain, selected, focused, edited, under the mouse, in a disabled list and in an inactive
// window), at the scale factor or locale this process runs at (QT_SCALE_FACTOR, LANG).
//
// The oracle is a plain QTreeView of the same size with the style's own delegate, given the whole
// texts. The style decides which data texts it would not show whole (its picture eliding them
// differs from its picture not eliding them); those the list must shorten, and only those. Every
// other cell must be the style's picture of the whole text, "Aktion" elided as the style elides it,
// pixel for pixel, in every state; a shortened data text (a path keeps its file name, a key its
// last part: the list's own rule) is drawn from the list's text, and must be the style's picture of
// it, so it must fit as the style measures it. The pictures of a configuration that differs are
// kept in the build tree (picture-differences/) to look at.
//
// The configurations are a covering array (every pair of factor values at least once, the scale
// factors and locales of the other runs among the factors: TVL_PICTURE_RUNS names the runs,
// TVL_PICTURE_RUN this one); each style meets every state, as the two interact. Each configuration
// is a data row of its own. TVL_PICTURE_MATRIX=styles runs one configuration per style.
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QHeaderView>
#include <QHoverEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStandardItemModel>
#include <QStyleHints>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QStyleFactory>
#include <QtTest>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include "Application.h"
#include "CoveringArray.h"
#include "LocaleTexts.h"
#include "LogView.h"
#include "LogWriter.h"
#include "tvl/EntryPresentation.h"
#include "tvl/System.h"
#include "tvl/TextPolicy.h"

namespace tvl {
namespace {

using testing::MakeEntry;
using testing::MakeFileBackup;
using testing::MakeRegBackup;

// Rows with every byte from 0x20 to 0xFF (the soft hyphen 0xAD among them, decoded in the user's
// code page), control characters that show as marks, texts that are shortened at the designed
// width, and plain paths.
std::vector<TLogEntry> PictureEntries() {
  std::vector<TLogEntry> entries;
  for (int start = 0x20; start < 0x100; start += 24) {
    std::string bytes;
    for (int b = start; b < start + 24 && b < 0x100; ++b) bytes += static_cast<char>(b);
    entries.push_back(MakeEntry(lkRegValueSet, bytes, 0,
                                bytes.substr(bytes.size() / 2) + bytes.substr(0, bytes.size() / 2)));
  }
  entries.push_back(
      MakeEntry(lkRegValueSet, "Zeile 1\nZeile 2\tund\x1b[0m \x81 Ende", 0, "Trenn\xADstrich und \xAD"));
  entries.push_back(MakeEntry(lkFileCreated,
                              "C:\\Programme\\M\xFCller Software\\Lagerverwaltung\\Hilfe\\"
                              "Deutsch\\Kapitel 12\\Abbildungen\\Stammdaten.mdb"));
  entries.push_back(MakeFileBackup("C:\\Windows\\System32\\msvbvm60.dll", 45366.60555555556, 1386496));
  entries.push_back(
      MakeRegBackup("HKEY_CURRENT_USER\\Software\\M\xFCller Software\\Lagerverwaltung\\Letzte Datenbank", 1,
                    0, "D:\\Daten\\Lager 2023.mdb"));
  entries.push_back(MakeEntry(lkInstallBegin, "3.2.0.118", 0,
                              "AVATAR Tee Wolf \xC4rger \xD6l \xDC"
                              "ber"));
  entries.push_back(MakeEntry(-7, "unbekannt", 4294967295u));
  entries.push_back(
      MakeEntry(lkVariableValue, "ZIELVERZEICHNIS_F\xDCR_DIE_ANWENDUNG_UND_ALLE_KOMPONENTEN", 7));
  // The texts of the user's code page: under a Hebrew or Arabic locale right-to-left and shaped
  // text, alone and on both sides of a mark.
  for (const testing::LocaleText& text : testing::LocaleTexts) {
    if (text.codePage != ChooseTextPolicy({})->entries->Number()) continue;
    entries.push_back(
        MakeEntry(lkRegValueSet, text.bytes, 0, std::string(text.bytes) + "\t" + std::string(text.bytes)));
  }
  for (int i = 0; i < 12; ++i) {
    entries.push_back(MakeEntry(lkFileCreated, "C:\\Programme\\Firma\\Datei " + std::to_string(i) + ".dll"));
  }
  return entries;
}

// Rows whose texts meet a column's edge somewhere in the width table's ranges: action texts of
// fixed and of made-up width, a path, a key, a text without a backslash and one with marks.
std::vector<TLogEntry> WidthEntries() {
  return {
      MakeFileBackup("C:\\Programme\\M\xFCller Software\\Lagerverwaltung\\Stammdaten.mdb", 45366.60555555556,
                     1386496),
      MakeEntry(0, "Eine Zeile ohne Schr\xE4gstrich, die lang genug f\xFCr jede Breite ist", 0),
      MakeRegBackup("HKEY_CURRENT_USER\\Software\\M\xFCller Software\\Fenstergr\xF6\xDF" "e", 1, 0, "D:\\Daten"),
      MakeEntry(lkRegValueSet, "Zeile 1\nZeile 2\tund\x1b[0m Ende mit AVATAR und Wolf", 0),
  };
}

QPalette DarkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(53, 53, 53));
  p.setColor(QPalette::WindowText, Qt::white);
  p.setColor(QPalette::Base, QColor(35, 35, 35));
  p.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
  p.setColor(QPalette::Text, QColor(230, 230, 230));
  p.setColor(QPalette::Button, QColor(53, 53, 53));
  p.setColor(QPalette::ButtonText, Qt::white);
  p.setColor(QPalette::Highlight, QColor(42, 130, 218));
  p.setColor(QPalette::HighlightedText, Qt::black);
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
  return p;
}

enum class CellState { Plain, Selected, Focused, Editing, Hovered, Disabled, Inactive };
// The inactive window last: it is the one that takes the activation away.
constexpr CellState AllStates[] = {CellState::Plain,   CellState::Selected, CellState::Focused, CellState::Editing,
                                   CellState::Hovered, CellState::Disabled, CellState::Inactive};

const char* Name(CellState s) {
  switch (s) {
    case CellState::Plain: return "plain";
    case CellState::Selected: return "selected";
    case CellState::Focused: return "focused";
    case CellState::Editing: return "editing";
    case CellState::Hovered: return "hovered";
    case CellState::Disabled: return "disabled";
    case CellState::Inactive: return "inactive";
  }
  return "";
}

int DifferentPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height() + 1;
  const QImage ca = a.convertToFormat(QImage::Format_ARGB32);
  const QImage cb = b.convertToFormat(QImage::Format_ARGB32);
  int differ = 0;
  for (int y = 0; y < ca.height(); ++y) {
    const auto* pa = reinterpret_cast<const QRgb*>(ca.constScanLine(y));
    const auto* pb = reinterpret_cast<const QRgb*>(cb.constScanLine(y));
    for (int x = 0; x < ca.width(); ++x) differ += pa[x] != pb[x] ? 1 : 0;
  }
  return differ;
}

// Fusion, painting the cell under the mouse with a panel of its own (as KDE's Breeze does).
class HoverStyle : public QProxyStyle {
 public:
  HoverStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_PanelItemViewItem && (option->state & State_MouseOver) != 0) {
      painter->fillRect(option->rect, QColor(255, 200, 0, 90));
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
};

// The style's own delegate with the list's rule for the selection (shown only while the view has
// the keyboard focus); what it elides is up to the style and the view's elide mode.
class StyleDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->widget != nullptr && !option->widget->hasFocus()) option->state &= ~QStyle::State_Selected;
  }
};

// A plain view of the style's, beside the list in a window of its own.
struct Reference {
  QStandardItemModel model;
  QTreeView view;

  Reference() {
    view.setModel(&model);
    view.setItemDelegate(new StyleDelegate(&view));
    view.setRootIsDecorated(false);
    view.setItemsExpandable(false);
    view.setUniformRowHeights(true);
    view.setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    view.setSelectionBehavior(QAbstractItemView::SelectItems);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setTextElideMode(Qt::ElideRight);
    view.header()->setStretchLastSection(false);
    view.header()->setMinimumSectionSize(0);
  }

  // Takes the list's size, font, direction and column widths, and the whole texts of its cells.
  void Copy(const TLogListView& list) {
    const QAbstractItemModel& items = *list.model();
    if (model.rowCount() != items.rowCount()) {
      model.clear();
      model.setColumnCount(items.columnCount());
      model.setRowCount(items.rowCount());
    }
    view.setFont(list.font());
    view.setLayoutDirection(list.layoutDirection());
    view.resize(list.size());
    for (int c = 0; c < items.columnCount(); ++c) view.header()->resizeSection(c, list.header()->sectionSize(c));
    for (int r = 0; r < items.rowCount(); ++r) {
      for (int c = 0; c < items.columnCount(); ++c) model.setData(model.index(r, c), items.index(r, c).data());
    }
  }
};

// The factors of the pictures: the styles (every installed one and the hover-painting one), and
// the values of the others.
QStringList Styles() { return QStyleFactory::keys() << QStringLiteral("HoverFusion"); }
constexpr const char* Families[] = {"DejaVu Sans", "DejaVu Serif", "Liberation Sans", "Noto Sans"};
constexpr int Widths[] = {548, 330};

QStyle* MakeStyle(const QString& name) {
  return name == QLatin1String("HoverFusion") ? new HoverStyle : QStyleFactory::create(name);
}

// The runs of this test (scale factors and locales, one process each) and which of them this is.
QStringList Runs() {
  const QString runs = qEnvironmentVariable("TVL_PICTURE_RUNS");
  return runs.isEmpty() ? QStringList{QString()} : runs.split(QLatin1Char(','));
}
int ThisRun() { return std::max(0, static_cast<int>(Runs().indexOf(qEnvironmentVariable("TVL_PICTURE_RUN")))); }

// Every pair of levels of any two factors stands in some row.
bool CoversEveryPair(const std::vector<std::vector<int>>& rows, const std::vector<int>& levels) {
  for (std::size_t f = 0; f < levels.size(); ++f) {
    for (std::size_t g = f + 1; g < levels.size(); ++g) {
      for (int a = 0; a < levels[f]; ++a) {
        for (int b = 0; b < levels[g]; ++b) {
          if (std::none_of(rows.begin(), rows.end(), [&](const std::vector<int>& r) { return r[f] == a && r[g] == b; }))
            return false;
        }
      }
    }
  }
  return true;
}

QFont ListFont(const char* family, int points, bool shaped = false) {
  QFont font(QString::fromLatin1(family));
  font.setPointSize(points);
  if (!shaped) font.setStyleStrategy(QFont::PreferNoShaping);
  return font;
}

class PictureTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { palette_ = QApplication::palette(); }
  void init() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
  void cleanup() { QApplication::setPalette(palette_); }

  void theListDrawsWhatTheStyleDraws_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("family");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<int>("width");
    const QStringList styles = Styles();
    const int runs = static_cast<int>(Runs().size()), run = ThisRun();
    const std::vector<int> levels = {static_cast<int>(styles.size()), static_cast<int>(std::size(Families)), 2, 2,
                                     static_cast<int>(std::size(Widths)), runs};
    std::vector<std::vector<int>> rows;
    if (qEnvironmentVariable("TVL_PICTURE_MATRIX") == QLatin1String("styles")) {
      for (int s = 0; s < styles.size(); ++s) rows.push_back({s, s % 4, s % 2, (s / 2) % 2, (s / 4) % 2, run});
    } else {
      rows = testing::PairwiseRows(levels);
      QVERIFY(CoversEveryPair(rows, levels));
    }
    for (const std::vector<int>& r : rows) {
      if (r[5] != run) continue;
      const QString tag = QStringLiteral("%1-%2-%3-%4-%5")
                              .arg(styles[r[0]], QString::fromLatin1(Families[r[1]]).remove(QLatin1Char(' ')),
                                   r[2] != 0 ? QStringLiteral("dark") : QStringLiteral("light"),
                                   r[3] != 0 ? QStringLiteral("rtl") : QStringLiteral("ltr"))
                              .arg(Widths[r[4]]);
      QTest::newRow(qPrintable(tag)) << styles[r[0]] << r[1] << (r[2] != 0) << (r[3] != 0) << Widths[r[4]];
    }
  }

  void theListDrawsWhatTheStyleDraws() {
    QFETCH(QString, style);
    QFETCH(int, family);
    QFETCH(bool, dark);
    QFETCH(bool, rightToLeft);
    QFETCH(int, width);
    QApplication::setStyle(MakeStyle(style));
    TFormLog form;
    FormLog = &form;
    Fill(form, PictureEntries());
    Reference reference;
    const QFont font = ListFont(Families[family], 8);
    QVERIFY2(QFontInfo(font).family() == font.family(),
             qPrintable(QStringLiteral("the font %1 is not installed").arg(font.family())));
    form.setFont(font);
    QApplication::setPalette(dark ? DarkPalette() : QApplication::style()->standardPalette());
    form.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    form.resize(width, 539);
    form.show();
    reference.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(QTest::qWaitForWindowExposed(&reference.view));
    QTRY_COMPARE(form.width(), width);
    QApplication::processEvents();
    TLogListView& list = *form.List;
    reference.Copy(list);
    QTRY_COMPARE(reference.view.viewport()->size(), list.viewport()->size());
    const QString folder = QDir::currentPath() + QStringLiteral("/picture-differences");
    const QString config = QStringLiteral("%1-x%2").arg(QLatin1String(QTest::currentDataTag()))
                               .arg(list.viewport()->devicePixelRatioF());
    QStringList failures;

    // The style's verdict on each whole data text in view, and what the reference shows: the whole
    // text, or for a text the style would not show whole, the list's shortening of it.
    Picture(reference.view, reference.view, form, CellState::Plain);
    const TLogListModel& items = *list.Items();
    int whole = 0;
    for (int row = 0; row < items.rowCount(); ++row) {
      for (const int column : {TLogListModel::ColData1, TLogListModel::ColData2}) {
        const QModelIndex cell = reference.model.index(row, column);
        const QString text = cell.data().toString(), shown = list.ShownText(items.index(row, column));
        if (!reference.view.viewport()->rect().contains(CellRect(reference.view, cell))) {
          // A row the viewport cuts off is not judged; it shows what the list shows.
          reference.model.setData(cell, shown);
          continue;
        }
        const bool styleElides = DifferentPixels(CellPicture(reference.view, cell),
                                                 CellPicture(reference.view, cell, Qt::ElideNone)) != 0;
        if (styleElides != (shown != text)) {
          failures << QStringLiteral("row %1 column %2 \"%3\" shown as \"%4\", but the style %5 it")
                          .arg(row).arg(column).arg(text, shown,
                               styleElides ? QStringLiteral("elides") : QStringLiteral("shows all of"));
        }
        if (styleElides) {
          reference.model.setData(cell, shown);
        } else {
          ++whole;
        }
      }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(config + QStringLiteral(": ") + failures.join(QStringLiteral("; "))));
    QVERIFY2(whole > 0, qPrintable(config + QStringLiteral(": no data text fits")));

    // Every state of the list, then of the plain view: each window is activated once for its
    // states, but for the inactive one, which comes last.
    std::vector<QImage> pictures;
    for (const CellState state : AllStates) pictures.push_back(Picture(list, form, reference.view, state));
    for (std::size_t i = 0; i < std::size(AllStates); ++i) {
      const QString name = config + QLatin1Char('-') + QLatin1String(Name(AllStates[i]));
      const QImage styled = Picture(reference.view, reference.view, form, AllStates[i]);
      const int differ = DifferentPixels(pictures[i], styled);
      if (differ != 0) {
        QDir().mkpath(folder);
        pictures[i].save(folder + QLatin1Char('/') + name + QStringLiteral("-list.png"));
        styled.save(folder + QLatin1Char('/') + name + QStringLiteral("-style.png"));
        failures << QStringLiteral("%1: %2 pixels differ").arg(name).arg(differ);
      }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; ")) + QStringLiteral(" (pictures in ") +
                                            folder + QLatin1Char(')')));
  }

  // Whether a data text is shortened agrees with whether the style would elide it, at every width
  // of a column, and what "Aktion" shows is what the style shows: a fit test that rounds (a text
  // 206.03 pixels wide in a room of 206) or measures otherwise than the style fails here. Each
  // style with each font (the list's, asked for no shaping, at two sizes, and one that kerns), the
  // runs among the factors.
  void shorteningAgreesWithTheStyleAtEveryWidth_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("font");
    const QStringList styles = Styles();
    const int runs = static_cast<int>(Runs().size()), run = ThisRun();
    for (const std::vector<int>& r : testing::PairwiseRows({static_cast<int>(styles.size()), 3, runs})) {
      if (r[2] == run) QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(styles[r[0]]).arg(r[1]))) << styles[r[0]] << r[1];
    }
  }

  void shorteningAgreesWithTheStyleAtEveryWidth() {
    QFETCH(QString, style);
    QFETCH(int, font);
    if (qEnvironmentVariable("TVL_PICTURE_MATRIX") == QLatin1String("styles"))
      QSKIP("the width table runs in the release build (TVL_PICTURE_MATRIX=styles)");
    QApplication::setStyle(MakeStyle(style));
    TFormLog form;
    FormLog = &form;
    Fill(form, WidthEntries());
    Reference reference;
    form.resize(1100, 300);  // wide enough for the widest widths of both columns
    form.show();
    reference.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(QTest::qWaitForWindowExposed(&reference.view));
    // Neither window active, as some styles draw an active window's cells otherwise.
    QWidget away;
    away.show();
    Activate(away);
    TLogListView& list = *form.List;
    const TLogListModel& items = *list.Items();
    list.clearFocus();  // no cell current, nothing but text in the cells
    list.selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    const QFont fonts[] = {ListFont("DejaVu Sans", 8), ListFont("DejaVu Serif", 11), ListFont("DejaVu Sans", 8, true)};
    form.setFont(fonts[font]);
    QApplication::processEvents();
    reference.Copy(list);
    for (const auto& [column, from, to] : {std::tuple{0, 30, 220}, std::tuple{1, 30, 600}}) {
      int shortened = 0, whole = 0;
      for (int width = from; width <= to; ++width) {
        list.header()->resizeSection(column, width);
        reference.view.header()->resizeSection(column, width);
        for (int row = 0; row < items.rowCount(); ++row) {
          const QModelIndex cell = items.index(row, column), styled = reference.model.index(row, column);
          const QString shown = list.ShownText(cell);
          const QString text = items.data(cell, Qt::DisplayRole).toString();
          const QString where = QStringLiteral("column %1 at %2 px, row %3 \"%4\"").arg(column).arg(width).arg(row).arg(shown);
          // The style's picture of the whole text, eliding it where it would.
          reference.model.setData(styled, text);
          const QImage wholeText = CellPicture(reference.view, styled);
          const bool styleElides = DifferentPixels(wholeText, CellPicture(reference.view, styled, Qt::ElideNone)) != 0;
          const QImage listCell = CellPicture(list, cell);
          if (column == TLogListModel::ColAction || !styleElides) {
            QVERIFY2(DifferentPixels(listCell, wholeText) == 0, qPrintable(where));
            if (column == TLogListModel::ColAction) continue;
          } else {
            // A shortened data text is the style's picture of what the list shows.
            reference.model.setData(styled, shown);
            QVERIFY2(DifferentPixels(listCell, CellPicture(reference.view, styled)) == 0, qPrintable(where));
          }
          QVERIFY2(styleElides == (shown != text), qPrintable(where));
          (shown != text ? shortened : whole) += 1;
        }
      }
      // The range holds both kinds of cell.
      if (column != TLogListModel::ColAction)
        QVERIFY2(shortened > 0 && whole > 0, qPrintable(QStringLiteral("%1 shortened, %2 whole").arg(shortened).arg(whole)));
    }
  }

 private:
  QPalette palette_;  // the application's at the start

  static void Fill(TFormLog& form, const std::vector<TLogEntry>& entries) {
    TLogListModel& items = *form.List->Items();
    TListUpdate update(*form.List);
    items.Clear();
    for (const TLogEntry& e : entries) items.Add(DescribeEntry(e, ':'));
  }

  static void Activate(QWidget& window) {
    window.activateWindow();
    QTRY_VERIFY(window.isActiveWindow());
  }

  // The picture of view's rows in a state; view's window is active unless the state is Inactive,
  // when other is.
  static QImage Picture(QTreeView& view, QWidget& window, QWidget& other, CellState state) {
    const QModelIndex cell = view.model()->index(3, 0);
    if (!window.isActiveWindow()) Activate(window);
    if (view.indexWidget(view.currentIndex()) != nullptr) view.closePersistentEditor(view.currentIndex());
    view.setEnabled(true);
    QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(-1, -1));
    QApplication::sendEvent(view.viewport(), &leave);
    view.selectionModel()->clear();
    view.selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    view.scrollToTop();
    switch (state) {
      case CellState::Plain: view.setFocus(); view.clearFocus(); break;
      case CellState::Selected:
      case CellState::Disabled:
      case CellState::Inactive:
        view.setFocus();
        view.setCurrentIndex(cell);
        break;
      case CellState::Focused:
        view.setFocus();
        view.selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
        break;
      case CellState::Editing:
        view.setFocus();
        view.setCurrentIndex(cell);
        view.edit(cell);
        break;
      case CellState::Hovered: {
        view.setFocus();
        view.setCurrentIndex(cell);
        for (const int column : {0, 1}) {
          const QPointF at = view.visualRect(view.model()->index(5, column)).center();
          QHoverEvent move(QEvent::HoverMove, at, view.viewport()->mapToGlobal(at), at);
          QApplication::sendEvent(view.viewport(), &move);
        }
        break;
      }
    }
    if (state == CellState::Disabled) view.setEnabled(false);
    if (state == CellState::Inactive) Activate(other);
    QApplication::processEvents();
    QImage picture = view.viewport()->grab().toImage();
    if (view.indexWidget(view.currentIndex()) != nullptr) view.closePersistentEditor(view.currentIndex());
    view.setEnabled(true);
    return picture;
  }

  // A cell as its row draws it: its column's whole width, wherever the viewport ends.
  static QRect CellRect(const QTreeView& view, const QModelIndex& cell) {
    const QRect row = view.visualRect(cell);
    return {view.columnViewportPosition(cell.column()), row.y(), view.columnWidth(cell.column()), row.height()};
  }
  // The picture of one cell, drawn with the view's elide mode or with elide.
  static QImage CellPicture(QTreeView& view, const QModelIndex& cell,
                            std::optional<Qt::TextElideMode> elide = std::nullopt) {
    const Qt::TextElideMode before = view.textElideMode();
    if (elide) view.setTextElideMode(*elide);
    const QRect whole = CellRect(view, cell);
    QImage picture = view.viewport()->grab(whole).toImage();
    view.setTextElideMode(before);
    if (picture.width() < whole.width()) qFatal("a cell of %d pixels is outside its view", whole.width());
    return picture;
  }
};

}  // namespace
}  // namespace tvl

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  tvl::TApplication app(argc, argv);
  app.SetTitle(tvl::ApplicationTitle);
  // An editor's text cursor shown steadily: blinking, it could be on in one of the two pictures
  // that are compared and off in the other.
  QGuiApplication::styleHints()->setCursorFlashTime(0);
  tvl::PictureTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "PictureTest.moc"
