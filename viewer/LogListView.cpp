#include "LogListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <array>

#include "tvl/ColumnLayout.h"
#include "tvl/ControlMarks.h"
#include "tvl/Cp1252.h"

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

// The room for the text in a cell as the style lays it out: its text rectangle less the margin
// the style keeps on each side.
int TextRoom(const QStyleOptionViewItem& o) {
  const QStyle* style = o.widget != nullptr ? o.widget->style() : QApplication::style();
  const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &o, o.widget);
  return textRect.width() - 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, o.widget) + 1);
}

// Draws the cells: the selection only while the list has the keyboard focus; a data text that
// does not fit shortened by the rule both viewers share (a path keeps its file or key name), an
// action text at its end; the whole text as the tooltip of a cell that shows it shortened.
class LogCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip) {
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    QStyleOptionViewItem o = option;
    QStyledItemDelegate::initStyleOption(&o, index);  // the whole text
    if (o.fontMetrics.horizontalAdvance(o.text) > TextRoom(o)) {
      QToolTip::showText(event->globalPos(), o.text, view->viewport(), option.rect);
    } else {
      QToolTip::hideText();
    }
    return true;
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->widget != nullptr && !option->widget->hasFocus()) option->state &= ~QStyle::State_Selected;
    if (index.column() == TLogListModel::ColAction) {
      option->textElideMode = Qt::ElideRight;
      return;
    }
    option->textElideMode = Qt::ElideNone;
    const auto* model = qobject_cast<const TLogListModel*>(index.model());
    if (model == nullptr || option->rect.isEmpty()) return;  // asked for a size, not for a picture
    const int room = TextRoom(*option);
    const QFontMetrics& metrics = option->fontMetrics;
    if (metrics.horizontalAdvance(option->text) <= room) return;
    // Shortened as the text it holds, so that no visible mark is cut apart, and measured as shown.
    const MarkForm form = model->Marks();
    const QString text = model->Text(index.row(), index.column());
    const std::u16string_view held(reinterpret_cast<const char16_t*>(text.utf16()),
                                   static_cast<std::size_t>(text.size()));
    const auto shown = [form](std::u16string_view piece) {
      return QString::fromStdU16String(WithControlMarks(piece, form));
    };
    option->text = shown(ShortenForCell(
        held, room, [&](std::u16string_view piece) { return metrics.horizontalAdvance(shown(piece)); }));
  }
};

// The form of the visible marks that a font can show: the control pictures where it has them all
// (no font of a stock system has), else the hex form.
MarkForm MarksFor(const QFont& font) {
  const QFontMetrics metrics(font);
  for (char32_t c = 0x2400; c <= 0x2421; ++c) {
    if (IsControlPicture(c) && !metrics.inFontUcs4(c)) return MarkForm::Hex;
  }
  return MarkForm::Pictures;
}

}  // namespace

TLogListView::TLogListView(QWidget* parent) : QTreeView(parent), model_(new TLogListModel(this)) {
  setModel(model_);
  QItemSelectionModel* old = selectionModel();
  setSelectionModel(new ColumnZeroSelectionModel(model_, this));
  delete old;
  setItemDelegate(new LogCellDelegate(this));

  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSortingEnabled(false);
  setAllColumnsShowFocus(false);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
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
  MeasureActionNeed();
  model_->SetMarkForm(MarksFor(font()));
}

void TLogListView::MeasureActionNeed() {
  QStyleOptionViewItem option;
  option.initFrom(this);
  option.widget = this;
  option.font = font();
  option.fontMetrics = fontMetrics();
  option.features = QStyleOptionViewItem::HasDisplay;
  option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  int need = 0;
  for (const std::string_view text : WidestActionTexts()) {
    option.text = QString::fromStdU16String(Cp1252ToUtf16(text));
    need = std::max(need, style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width());
  }
  actionNeed_ = need;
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
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    MeasureActionNeed();
    model_->SetMarkForm(MarksFor(font()));
    ShareOutWidth();
  } else if (event->type() == QEvent::Resize) {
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
  if (h->count() != TLogListModel::ColumnCount) return;
  const std::array<int, 3> widths = ShareOutColumns(viewport()->width(), actionNeed_);
  sharing_ = true;
  for (int c = 0; c < TLogListModel::ColumnCount; ++c)
    h->resizeSection(c, widths[static_cast<std::size_t>(c)]);
  sharing_ = false;
}

}  // namespace tvl
