// The list's own painting against the style's, over the configurations users bring: every style
// on the machine, three fonts, a light and a dark palette, and the states of a cell (plain,
// selected, focused, being edited), at the scale factor this process runs at (QT_SCALE_FACTOR)
// and in both directions. Each picture of the list must equal, pixel for pixel, the picture the
// style draws of the same rows; the pictures of a configuration that differs are kept in the
// build tree (picture-differences/) to look at.
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QHeaderView>
#include <QStyleFactory>
#include <QtTest>
#include <cstring>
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

enum class CellState { Plain, Selected, Focused, Editing };

const char* Name(CellState s) {
  switch (s) {
    case CellState::Plain: return "plain";
    case CellState::Selected: return "selected";
    case CellState::Focused: return "focused";
    case CellState::Editing: return "editing";
  }
  return "";
}

int DifferentPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height() + 1;
  int differ = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) differ += pa[x] != pb[x] ? 1 : 0;
  }
  return differ;
}

class PictureTest : public QObject {
  Q_OBJECT

 private slots:
  void theListDrawsTheStylesPicture() {
    TFormLog form;
    FormLog = &form;
    TLogListModel& items = *form.List->Items();
    {
      TListUpdate update(*form.List);
      items.Clear();
      for (const TLogEntry& e : PictureEntries()) items.Add(DescribeEntry(e, ':'));
    }
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString folder = QDir::currentPath() + QStringLiteral("/picture-differences");
    QDir(folder).removeRecursively();
    const qreal scale = form.List->viewport()->devicePixelRatioF();
    QStringList failures;
    QStringList fastConfigurations;
    int configurations = 0;
    const QPalette standardPalette = QApplication::palette();
    for (const QString& styleName : QStyleFactory::keys()) {
      QApplication::setStyle(styleName);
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
              QTRY_COMPARE(form.List->viewport()->width(), width - 2 * form.List->frameWidth());
              for (const CellState state :
                   {CellState::Plain, CellState::Selected, CellState::Focused, CellState::Editing}) {
                ++configurations;
                const QString config =
                    QStringLiteral("%1-%2-%3-%4-%5-%6-x%7")
                        .arg(styleName, QString::fromLatin1(family).remove(QLatin1Char(' ')),
                             dark ? QStringLiteral("dark") : QStringLiteral("light"),
                             direction == Qt::LeftToRight ? QStringLiteral("ltr") : QStringLiteral("rtl"))
                        .arg(width)
                        .arg(QLatin1String(Name(state)))
                        .arg(scale);
                SetState(form, state);
                const long before = form.List->GlyphRunCells();
                const QImage runs = form.List->viewport()->grab().toImage();
                const long fast = form.List->GlyphRunCells() - before;
                form.List->SetGlyphRuns(false);
                const QImage style = form.List->viewport()->grab().toImage();
                form.List->SetGlyphRuns(true);
                const int differ = DifferentPixels(runs, style);
                if (differ != 0) {
                  QDir().mkpath(folder);
                  runs.save(folder + QLatin1Char('/') + config + QStringLiteral("-list.png"));
                  style.save(folder + QLatin1Char('/') + config + QStringLiteral("-style.png"));
                  failures << QStringLiteral("%1: %2 pixels differ").arg(config).arg(differ);
                }
                if (fast > 0) fastConfigurations << QStringLiteral("%1 (%2 cells)").arg(config).arg(fast);
                if (form.List->IsEditing()) form.List->closePersistentEditor(items.index(3, 0));
                QApplication::processEvents();
              }
            }
          }
        }
      }
    }
    QApplication::setPalette(standardPalette);
    qInfo("%d configurations; the list drew cells itself in %lld of them:", configurations,
          static_cast<long long>(fastConfigurations.size()));
    for (const QString& fast : fastConfigurations) qInfo("  %s", qPrintable(fast));
    for (const QString& failure : failures) qWarning("%s", qPrintable(failure));
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 configurations differ (pictures in %3)")
                                                .arg(failures.size())
                                                .arg(configurations)
                                                .arg(folder)));
    // The list's own painting is what keeps it fast: Fusion left to right, unscaled, takes it for
    // the plain rows on screen.
    if (scale == 1.0) {
      const QString fusionPlain = QStringLiteral("Fusion-DejaVuSans-light-ltr-548-plain-x%1").arg(scale);
      QVERIFY2(fastConfigurations.filter(fusionPlain).size() == 1,
               qPrintable(fastConfigurations.join(QLatin1Char('\n'))));
    }
  }

 private:
  static void SetState(TFormLog& form, CellState state) {
    TLogListView& list = *form.List;
    const QModelIndex cell = list.Items()->index(3, 0);
    list.selectionModel()->clear();
    list.selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    switch (state) {
      case CellState::Plain: list.clearFocus(); break;
      case CellState::Selected:
        list.setFocus();
        list.setCurrentIndex(cell);
        break;
      case CellState::Focused:
        list.setFocus();
        list.selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
        break;
      case CellState::Editing:
        list.setFocus();
        list.setCurrentIndex(cell);
        list.edit(cell);
        break;
    }
    QApplication::processEvents();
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
