#include "LogListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <optional>

#include "GlyphTable.h"
#include "MemoryFailures.h"
#include "tvl/ColumnLayout.h"
#include "tvl/ControlMarks.h"
#include "tvl/TextPolicy.h"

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

// Where the style lays out a cell's text: its text rectangle less the margin the style keeps on
// each side.
QRect StyleTextRect(const QStyle& style, const QStyleOptionViewItem& o) {
  const int margin = style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, o.widget) + 1;
  return style.subElementRect(QStyle::SE_ItemViewItemText, &o, o.widget).adjusted(margin, 0, -margin, 0);
}

// The room for the text in a cell.
int TextRoom(const QStyleOptionViewItem& o) {
  return StyleTextRect(o.widget != nullptr ? *o.widget->style() : *QApplication::style(), o).width();
}

// Draws the cells: the selection only while the list has the keyboard focus; a data text that
// does not fit shortened by the rule both viewers share (a path keeps its file or key name), an
// action text at its end; the whole text as the tooltip of a cell that shows it shortened.
//
// A cell whose characters the list's font has (nearly every one) is measured with the advances of
// a glyph table and drawn as one glyph run where the style would lay out its text: the same text
// in the same place, without laying it out or shaping it. Any other cell takes the style's way.
class LogCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // A failure here (memory, for a text or a glyph) must not leave the paint (MemoryFailures.h): the
  // cell stays unpainted and the failure is shown after the event.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    MemoryFailures::InPaint([&] {
      if (!glyphRuns_ || !PaintAsGlyphRun(*painter, option, index)) {
        QStyledItemDelegate::paint(painter, option, index);
      }
    });
  }

  // Off: every cell takes the style's way (to compare the two).
  void SetGlyphRuns(bool on) { glyphRuns_ = on; }
  bool GlyphRuns() const { return glyphRuns_; }

  // Paints a cell whose option has been made for its row (the rect set to the cell's): as a glyph
  // run where it can, else as paint() would.
  void PaintCell(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    MemoryFailures::InPaint([&] {
      if (!PaintAsGlyphRun(painter, option, index)) QStyledItemDelegate::paint(&painter, option, index);
    });
  }
  // How many cells have been drawn as glyph runs.
  long GlyphRunCells() const { return glyphRunCells_; }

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
    const QString text = model->Text(index.row(), index.column());
    const std::u16string_view held(reinterpret_cast<const char16_t*>(text.utf16()),
                                   static_cast<std::size_t>(text.size()));
    const auto shown = [](std::u16string_view piece) {
      return QString::fromStdU16String(WithControlMarks(piece, ListMarkForm));
    };
    option->text = shown(ShortenForCell(
        held, room, [&](std::u16string_view piece) { return metrics.horizontalAdvance(shown(piece)); }));
  }

 private:
  const GlyphTable& Glyphs(const QFont& font) const {
    if (!glyphs_ || glyphs_->Font() != font) glyphs_ = std::make_unique<GlyphTable>(font);
    return *glyphs_;
  }

  // Draws a plain cell as the style would, as one glyph run; false (nothing drawn) where that is
  // not proven to give the style's picture: a cell selected, current or with a background (the
  // style blends their text with what it draws beneath), right to left, scaled, or where the
  // style's text rectangle is not the cell less fixed edges.
  bool PaintAsGlyphRun(QPainter& painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const {
    const auto* model = qobject_cast<const TLogListModel*>(index.model());
    if (model == nullptr) return false;
    if ((option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) != 0 ||
        option.backgroundBrush.style() != Qt::NoBrush || option.direction != Qt::LeftToRight) {
      return false;
    }
    // Scaled, a glyph run's glyphs come hinted otherwise than the laid-out text's (seen with
    // DejaVu Sans at 2): only the unscaled picture is proven the same.
    if (painter.device() == nullptr || painter.device()->devicePixelRatioF() != 1.0) return false;
    const QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    const std::optional<QRect> textRect = TextRect(*style, option);
    if (!textRect) return false;
    model->HeldInto(index.row(), index.column(), held_);
    const std::u16string_view held = held_;
    const GlyphTable& glyphs = Glyphs(option.font);
    if (!glyphs.Lay(held, advances_)) return false;
    // Widths in whole pixels, rounded as the font's metrics round them.
    double width = 0;
    for (const double advance : advances_) width += advance;
    if (static_cast<int>(width + 0.5) > textRect->width()) {
      // An action text is shortened at its end, by the style; so is any text where the font lacks "…".
      if (index.column() == TLogListModel::ColAction || !glyphs.HasEllipsis()) return false;
      const CellCut cut = CutForCell(held, textRect->width(), advances_, glyphs.Ellipsis());
      glyphs.KeepLaid(cut.begin, cut.front, cut.back);
    }
    // The style draws nothing for a plain cell but its text.
    QPalette::ColorGroup group =
        (option.state & QStyle::State_Enabled) != 0 ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && (option.state & QStyle::State_Active) == 0) group = QPalette::Inactive;
    const QColor& color = option.palette.color(group, QPalette::Text);
    if (painter.pen().color() != color || painter.pen().style() != Qt::SolidLine) painter.setPen(color);
    const QRect line =
        QStyle::alignedRect(option.direction, option.displayAlignment,
                            QSize(textRect->width(), static_cast<int>(glyphs.LineHeight())), *textRect);
    const QPointF origin(line.left(), line.top() + glyphs.Ascent());
    if (QRectF(option.rect).contains(glyphs.LaidInk().translated(origin))) {
      glyphs.DrawLaid(painter, origin);
    } else {
      // Ink beyond the cell (an accent above a capital): the style draws a cell clipped to it.
      painter.save();
      painter.setClipRect(option.rect, Qt::IntersectClip);
      glyphs.DrawLaid(painter, origin);
      painter.restore();
    }
    ++glyphRunCells_;
    return true;
  }

  // Where the style lays a cell's text out: its text rectangle less the margin it keeps on each
  // side. Used only where the style proves it to be the cell less fixed edges, whatever the text
  // and the width: asked of the style for each style, font, cell height and set of features, for
  // three texts at three widths, with the option of the cell itself. Nothing where the answers
  // differ, or where the cell is narrower than the widths asked about.
  std::optional<QRect> TextRect(const QStyle& style, const QStyleOptionViewItem& option) const {
    const QStyleOptionViewItem::ViewItemFeatures features =
        option.features | QStyleOptionViewItem::HasDisplay;
    const EdgesKey key{&style,   option.font,           option.rect.height(),
                       features, option.decorationSize, option.displayAlignment};
    if (!(key == edgesKey_)) {
      edgesKey_ = key;
      QStyleOptionViewItem o = option;
      o.features = features;
      edges_.reset();
      std::optional<QMargins> found;
      bool same = true;
      for (const int width : {ProbeNarrowest, 300, 1000}) {
        for (const QString& text : {QString(), QStringLiteral("i"), QString(200, QLatin1Char('W'))}) {
          o.rect = QRect(7, 3, width, option.rect.height());
          o.text = text;
          const QRect r = StyleTextRect(style, o);
          const QMargins edges(r.left() - o.rect.left(), r.top() - o.rect.top(), o.rect.right() - r.right(),
                               o.rect.bottom() - r.bottom());
          if (found && edges != *found) same = false;
          found = edges;
        }
      }
      if (same && found) edges_ = found;
    }
    if (!edges_ || option.rect.width() < ProbeNarrowest) return std::nullopt;
    return option.rect.marginsRemoved(*edges_);
  }

  // The narrowest cell whose text rectangle is asked of the style.
  static constexpr int ProbeNarrowest = 24;

  struct EdgesKey {
    const QStyle* style = nullptr;
    QFont font;
    int height = -1;
    QStyleOptionViewItem::ViewItemFeatures features;
    QSize decorationSize;
    Qt::Alignment alignment;
    bool operator==(const EdgesKey& other) const {
      return style == other.style && height == other.height && features == other.features &&
             decorationSize == other.decorationSize && alignment == other.alignment && font == other.font;
    }
  };

  mutable std::unique_ptr<GlyphTable> glyphs_;  // for the font the cells were last drawn in
  mutable std::u16string held_;                 // the text of the cell being drawn
  mutable std::vector<double> advances_;        // and its characters' advances
  mutable EdgesKey edgesKey_;
  mutable std::optional<QMargins> edges_;  // of the text rectangle, where the style proved them
  bool glyphRuns_ = true;
  mutable long glyphRunCells_ = 0;
};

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
    option.text = QString::fromStdU16String(CodePage::Windows1252().ToUtf16(text));
    need = std::max(need, style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width());
  }
  actionNeed_ = need;
}

long TLogListView::GlyphRunCells() const {
  return static_cast<const LogCellDelegate*>(itemDelegate())->GlyphRunCells();
}

void TLogListView::SetGlyphRuns(bool on) {
  static_cast<LogCellDelegate*>(itemDelegate())->SetGlyphRuns(on);
  viewport()->update();
}

void TLogListView::BeginUpdate() {
  if (updateDepth_++ == 0) viewport()->setUpdatesEnabled(false);  // the rows; header and frame stay
  model_->BeginUpdate();
}

void TLogListView::EndUpdate() {
  if (updateDepth_ == 0) return;
  const bool outermost = --updateDepth_ == 0;
  // Whatever fails on the way (memory for the layout), the list draws again afterwards.
  struct Resume {
    QWidget* viewport;
    ~Resume() {
      if (viewport == nullptr) return;
      try {
        viewport->setUpdatesEnabled(true);  // the flag first, then an update that may not be had
      } catch (...) {
      }
    }
  } resume{outermost ? viewport() : nullptr};
  model_->EndUpdate();
  if (outermost) {
    selectionModel()->clear();
    scrollToTop();
    viewport()->setUpdatesEnabled(true);
    // The one redraw happens here, not later: whoever ends the update (and then resets the wait
    // cursor) does so after the list shows its rows. The header and the frame have not changed.
    executeDelayedItemsLayout();
    viewport()->repaint();
  }
}

TListUpdate::~TListUpdate() {
  try {
    list_.EndUpdate();
  } catch (...) {
    if (std::uncaught_exceptions() == failing_) MemoryFailures::KeepForLater();
  }
}

// A row with nothing but text (no cell selected or current, no alternate colour) is painted cell by
// cell here, each with the row's option; any other row as the view paints it. The style draws no
// panel for such a row, so what shows is the same.
void TLogListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  MemoryFailures::InPaint([&] { DrawRow(*painter, option, index); });
}

void TLogListView::DrawRow(QPainter& painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  const auto* delegate = static_cast<const LogCellDelegate*>(itemDelegate());
  const QModelIndex current = currentIndex();
  if (!delegate->GlyphRuns() || alternatingRowColors() ||
      (current.isValid() && current.row() == index.row()) ||
      selectionModel()->isRowSelected(index.row(), index.parent()) ||
      selectionModel()->isSelected(model_->index(index.row(), 0))) {
    QTreeView::drawRow(&painter, option, index);
    return;
  }
  QStyleOptionViewItem cell = option;
  cell.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
  const QHeaderView* h = header();
  for (int column = 0; column < TLogListModel::ColumnCount; ++column) {
    const int width = h->sectionSize(column);
    if (width <= 0 || h->isSectionHidden(column)) continue;
    cell.rect = QRect(h->sectionViewportPosition(column), option.rect.y(), width, option.rect.height());
    delegate->PaintCell(painter, cell, model_->index(index.row(), column));
  }
}

bool TLogListView::event(QEvent* event) {
  const bool handled = QTreeView::event(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    MeasureActionNeed();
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
