#include "LogListView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QResizeEvent>
#include <QStyledItemDelegate>

namespace tvl {
namespace {

// Whatever cell a click or key lands on, only the first cell of its row is selected and current.
class ColumnZeroSelectionModel : public QItemSelectionModel {
 public:
  using QItemSelectionModel::QItemSelectionModel;

  void setCurrentIndex(const QModelIndex& index, SelectionFlags command) override {
    QItemSelectionModel::setCurrentIndex(First(index), command);
  }
  void select(const QModelIndex& index, SelectionFlags command) override {
    QItemSelectionModel::select(First(index), command);
  }
  void select(const QItemSelection& selection, SelectionFlags command) override {
    QItemSelection firsts;
    for (const QItemSelectionRange& r : selection) {
      firsts.select(First(QModelIndex(r.topLeft())), First(QModelIndex(r.bottomRight())));
    }
    QItemSelectionModel::select(firsts, command);
  }

 private:
  static QModelIndex First(const QModelIndex& i) { return i.isValid() ? i.siblingAtColumn(0) : i; }
};

// The selection shows only while the list has the keyboard focus.
class FocusOnlySelectionDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->widget != nullptr && !option->widget->hasFocus()) option->state &= ~QStyle::State_Selected;
  }
};

}  // namespace

TLogListView::TLogListView(QWidget* parent) : QTreeView(parent), model_(new TLogListModel(this)) {
  setModel(model_);
  QItemSelectionModel* old = selectionModel();
  setSelectionModel(new ColumnZeroSelectionModel(model_, this));
  delete old;
  setItemDelegate(new FocusOnlySelectionDelegate(this));

  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSortingEnabled(false);
  setAllColumnsShowFocus(false);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setTextElideMode(Qt::ElideRight);
  setFocusPolicy(Qt::StrongFocus);

  QHeaderView* h = header();
  h->setSectionsClickable(false);
  h->setSectionsMovable(false);
  h->setHighlightSections(false);
  h->setStretchLastSection(false);
  h->setSectionResizeMode(QHeaderView::Interactive);
  h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TLogListView::BeginUpdate() {
  if (updateDepth_++ == 0) setUpdatesEnabled(false);
  model_->BeginUpdate();
}

void TLogListView::EndUpdate() {
  if (updateDepth_ == 0) return;
  model_->EndUpdate();
  if (--updateDepth_ == 0) {
    selectionModel()->clear();
    scrollToTop();
    setUpdatesEnabled(true);  // schedules the one redraw
  }
}

void TLogListView::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  // Only a change of width shares the columns out again: a height-only resize (a scroll bar
  // coming or going) must not undo a width the user dragged.
  if (event->size().width() != event->oldSize().width()) ShareOutWidth(event->size().width());
}

void TLogListView::ShareOutWidth(int width) {
  QHeaderView* h = header();
  const int n = h->count();
  if (n == 0) return;
  const int each = width / n;
  for (int c = 0; c < n; ++c) h->resizeSection(c, c == n - 1 ? width - each * (n - 1) : each);
}

}  // namespace tvl
