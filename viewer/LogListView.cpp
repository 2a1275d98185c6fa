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
  h->setMinimumSectionSize(0);  // a column may be dragged as narrow as the user likes
  h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  connect(h, &QHeaderView::sectionResized, this, [this] {
    if (!sharing_) dragged_ = true;
  });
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
    setUpdatesEnabled(true);
    // The one redraw happens here, not later: whoever ends the update (and then resets the wait
    // cursor) does so after the list shows its rows.
    executeDelayedItemsLayout();
    repaint();
  }
}

bool TLogListView::event(QEvent* event) {
  const bool handled = QTreeView::event(event);
  if (event->type() == QEvent::Resize) {
    // The list itself changed size: the columns are shared out anew, and a dragged width ends.
    dragged_ = false;
    ShareOutWidth();
  }
  return handled;
}

void TLogListView::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  // The viewport also changes when a scroll bar comes or goes while the list keeps its size. A
  // dragged width lasts through that; undragged widths follow the viewport, so that no
  // horizontal scroll bar is left behind.
  if (!dragged_ && event->size().width() != event->oldSize().width()) ShareOutWidth();
}

void TLogListView::ShareOutWidth() {
  QHeaderView* h = header();
  const int n = h->count();
  if (n == 0) return;
  const int width = viewport()->width();
  const int each = width / n;
  sharing_ = true;
  for (int c = 0; c < n; ++c) h->resizeSection(c, c == n - 1 ? width - each * (n - 1) : each);
  sharing_ = false;
}

}  // namespace tvl
