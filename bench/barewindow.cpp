// The floors of the viewer's start-up (StartupProbe.h): a bare Qt main window with an empty list
// that shows no text; with TVL_TEXT_FLOOR=1 the least that a window with the viewer's texts must
// do: a menu bar "Datei" and the three column captions over an empty model. What the viewer does
// beyond the text floor is its own.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QTreeView>

#include "StartupProbe.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow w;
  auto* list = new QTreeView(&w);
  QStandardItemModel captions(0, 3);
  if (qEnvironmentVariable("TVL_TEXT_FLOOR") == QLatin1String("1")) {
    w.menuBar()->addMenu(QStringLiteral("Datei"));
    captions.setHorizontalHeaderLabels(
        {QStringLiteral("Aktion"), QStringLiteral("Daten (1)"), QStringLiteral("Daten (2)")});
    list->setModel(&captions);
  }
  w.setCentralWidget(list);
  tvl::bench::WatchStartup(list->viewport());
  w.show();
  return app.exec();
}
