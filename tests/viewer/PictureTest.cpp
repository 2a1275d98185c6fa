// The list against the style, over the configurations users bring: every style on the machine
// (and one that paints the row under the mouse, as some desktops' styles do), four fonts, a light
// and a dark palette, both directions, a wide and a narrow list, and the states a cell is seen in
// (plain, selected, focused, edited, under the mouse, in a disabled list and in an inactive
// window), at the scale factor this process runs at (QT_SCALE_FACTOR). The oracle is a plain
// QTreeView of the same size with the style's own delegate, showing the texts the list shows and
// eliding any that the style finds too wide: the two pictures must be equal pixel for pixel, so a
// text the list shows (whole or shortened) fits as the style measures it, and the style draws
// every state of every cell. The pictures of a configuration that differs are kept in the build
// tree (picture-differences/) to look at.
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QHeaderView>
#include <QHoverEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStandardItemModel>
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

  // Takes the list's size, font, direction and column widths, and the texts its cells show now.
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
      for (int c = 0; c < items.columnCount(); ++c) model.setData(model.index(r, c), list.ShownText(items.index(r, c)));
    }
  }
};

class PictureTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }

  void theListDrawsWhatTheStyleDraws() {
    TFormLog form;
    FormLog = &form;
    Fill(form, PictureEntries());
    Reference reference;
    form.show();
    reference.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(QTest::qWaitForWindowExposed(&reference.view));
    const QString folder = QDir::currentPath() + QStringLiteral("/picture-differences");
    QDir(folder).removeRecursively();
    const qreal scale = form.List->viewport()->devicePixelRatioF();
    QStringList failures;
    int configurations = 0;
    const QPalette standardPalette = QApplication::palette();
    QStringList styles = QStyleFactory::keys();
    styles << QStringLiteral("HoverFusion");
    for (const QString& styleName : styles) {
      QApplication::setStyle(styleName == QLatin1String("HoverFusion") ? new HoverStyle
                                                                        : QStyleFactory::create(styleName));
      for (const char* family : {"DejaVu Sans", "DejaVu Serif", "Liberation Sans", "Noto Sans"}) {
        QFont font(QString::fromLatin1(family));
        font.setPointSize(8);
        font.setStyleStrategy(QFont::PreferNoShaping);
        QVERIFY2(QFontInfo(font).family() == QLatin1String(family),
                 qPrintable(QStringLiteral("the font %1 is not installed").arg(QLatin1String(family))));
        form.setFont(font);
        for (const bool dark : {false, true}) {
          QApplication::setPalette(dark ? DarkPalette() : QApplication::style()->standardPalette());
          for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            form.setLayoutDirection(direction);
            for (const int width : {548, 330}) {
              form.resize(width, 539);
              QTRY_COMPARE(form.width(), width);
              QApplication::processEvents();
              reference.Copy(*form.List);
              QTRY_COMPARE(reference.view.viewport()->size(), form.List->viewport()->size());
              // Every state of the list, then of the plain view: each window is activated once
              // for its states, but for the inactive one, which comes last.
              std::vector<QImage> pictures;
              for (const CellState state : AllStates) pictures.push_back(Picture(*form.List, form, reference.view, state));
              for (std::size_t i = 0; i < std::size(AllStates); ++i) {
                const CellState state = AllStates[i];
                ++configurations;
                const QString config =
                    QStringLiteral("%1-%2-%3-%4-%5-%6-x%7")
                        .arg(styleName, QString::fromLatin1(family).remove(QLatin1Char(' ')),
                             dark ? QStringLiteral("dark") : QStringLiteral("light"),
                             direction == Qt::LeftToRight ? QStringLiteral("ltr") : QStringLiteral("rtl"))
                        .arg(width)
                        .arg(QLatin1String(Name(state)))
                        .arg(scale);
                const QImage& list = pictures[i];
                const QImage style = Picture(reference.view, reference.view, form, state);
                const int differ = DifferentPixels(list, style);
                if (differ != 0) {
                  QDir().mkpath(folder);
                  list.save(folder + QLatin1Char('/') + config + QStringLiteral("-list.png"));
                  style.save(folder + QLatin1Char('/') + config + QStringLiteral("-style.png"));
                  failures << QStringLiteral("%1: %2 pixels differ").arg(config).arg(differ);
                }
              }
            }
          }
        }
      }
    }
    QApplication::setPalette(standardPalette);
    qInfo("%d configurations", configurations);
    for (const QString& failure : failures) qWarning("%s", qPrintable(failure));
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 configurations differ (pictures in %3)")
                                                .arg(failures.size())
                                                .arg(configurations)
                                                .arg(folder)));
  }

  // Whether a data text is shortened agrees with whether the style would elide it, at every width
  // of a column, and what "Aktion" shows is what the style shows: a fit test that rounds (a text
  // 206.03 pixels wide in a room of 206) or measures otherwise than the style fails here.
  void shorteningAgreesWithTheStyleAtEveryWidth() {
    TFormLog form;
    FormLog = &form;
    Fill(form, WidthEntries());
    Reference reference;
    form.resize(1100, 300);  // wide enough for the widest widths of both columns
    form.show();
    reference.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(QTest::qWaitForWindowExposed(&reference.view));
    TLogListView& list = *form.List;
    const TLogListModel& items = *list.Items();
    list.clearFocus();  // no cell current, nothing but text in the cells
    list.selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    // The list's font is asked for no shaping; a font that kerns is measured otherwise.
    for (const auto& [family, points, shaped] :
         {std::tuple{"DejaVu Sans", 8, false}, std::tuple{"DejaVu Serif", 11, false}, std::tuple{"DejaVu Sans", 8, true}}) {
      QFont font(QString::fromLatin1(family));
      font.setPointSize(points);
      if (!shaped) font.setStyleStrategy(QFont::PreferNoShaping);
      form.setFont(font);
      QApplication::processEvents();
      reference.Copy(list);
      for (const auto& [column, from, to] : {std::tuple{0, 30, 220}, std::tuple{1, 30, 600}}) {
        int shortened = 0, whole = 0;
        for (int width = from; width <= to; ++width) {
          list.header()->resizeSection(column, width);
          reference.view.header()->resizeSection(column, width);
          for (int row = 0; row < items.rowCount(); ++row) {
            const QModelIndex cell = items.index(row, column);
            const QString shown = list.ShownText(cell);
            const QString text = items.data(cell, Qt::DisplayRole).toString();
            const QString where = QStringLiteral("%1 %2 pt%7, column %3 at %4 px, row %5 \"%6\"")
                                      .arg(QLatin1String(family))
                                      .arg(points)
                                      .arg(column)
                                      .arg(width)
                                      .arg(row)
                                      .arg(shown)
                                      .arg(shaped ? QStringLiteral(" kerned") : QString());
            // The list's cell is the style's picture of what it shows, elided where the style would.
            reference.model.setData(reference.model.index(row, column), shown);
            const QImage listCell = CellPicture(list, cell);
            QVERIFY2(DifferentPixels(listCell, CellPicture(reference.view, reference.model.index(row, column))) == 0,
                     qPrintable(where));
            if (column == TLogListModel::ColAction) continue;
            // And a data text is shortened exactly where the style would elide it whole.
            reference.model.setData(reference.model.index(row, column), text);
            const bool styleElides = DifferentPixels(CellPicture(reference.view, reference.model.index(row, column)),
                                                     CellPicture(reference.view, reference.model.index(row, column),
                                                                 Qt::ElideNone)) != 0;
            QVERIFY2(styleElides == (shown != text), qPrintable(where));
            (shown != text ? shortened : whole) += 1;
          }
        }
        // The range holds both kinds of cell.
        if (column != TLogListModel::ColAction) QVERIFY2(shortened > 0 && whole > 0, qPrintable(QStringLiteral("%1 shortened, %2 whole").arg(shortened).arg(whole)));
      }
    }
  }

 private:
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

  // The picture of one cell, drawn with the view's elide mode or with elide.
  static QImage CellPicture(QTreeView& view, const QModelIndex& cell,
                            std::optional<Qt::TextElideMode> elide = std::nullopt) {
    const Qt::TextElideMode before = view.textElideMode();
    if (elide) view.setTextElideMode(*elide);
    const QRect row = view.visualRect(cell);
    const QRect whole(view.columnViewportPosition(cell.column()), row.y(), view.columnWidth(cell.column()),
                      row.height());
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
  tvl::PictureTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "PictureTest.moc"
