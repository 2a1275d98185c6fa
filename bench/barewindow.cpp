// The floor of the viewer's start-up: a bare Qt main window with an empty list, quit after the
// list's first paint.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QTreeView>

namespace {

class QuitOnPaint : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && !done_) {
      done_ = true;
      QTimer::singleShot(0, qApp, &QApplication::quit);
    }
    return false;
  }
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow w;
  auto* list = new QTreeView(&w);
  w.setCentralWidget(list);
  QuitOnPaint probe;
  list->viewport()->installEventFilter(&probe);
  w.show();
  return app.exec();
}
