// The floor of the viewer's start-up: a bare Qt main window with an empty list, ended at the same
// stage as the viewer (StartupProbe.h).
#include <QApplication>
#include <QMainWindow>
#include <QTreeView>

#include "StartupProbe.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow w;
  auto* list = new QTreeView(&w);
  w.setCentralWidget(list);
  tvl::bench::WatchStartup(list->viewport());
  w.show();
  return app.exec();
}
