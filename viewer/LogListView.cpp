#include "LogListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <vector>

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

// How the style lays out a cell's text: on one line (no wrapping but at a line separator), in the
// cell's direction and alignment, with the margin it keeps on each side of its text rectangle.
class CellText {
 public:
  // The room the style gives the text of the cell that option describes (its geometry, features
  // and text), as it draws it: its text rectangle less the margins. A style may fit that rectangle
  // to the text, so the room is asked for each cell with its own text.
  static int Room(const QStyleOptionViewItem& option) {
    const QStyle& style = option.widget != nullptr ? *option.widget->style() : *QApplication::style();
    const int margin = style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    return std::max(0, style.subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget).width() - 2 * margin);
  }

  // How far text, whose advances add up to advance, is too wide for room as the style decides it
  // (0 where it fits). The style elides a line whose natural width exceeds the room to what the
  // advances let fit there, so a text is cut only when both exceed the room. A line's natural
  // width leaves out its trailing white space and adds what the ink of its last character reaches
  // beyond its advance: only a line that ends in white space can be narrower, and only such a
  // line is laid out.
  static qreal Excess(const QString& text, qreal advance, const QStyleOptionViewItem& option, int room) {
    if (advance <= room) return 0;
    if (text.isEmpty() || !text.back().isSpace()) return advance - room;
    QTextLayout layout(text, option.font);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(option.direction);
    textOption.setAlignment(QStyle::visualAlignment(option.direction, option.displayAlignment));
    layout.setTextOption(textOption);
    qreal natural = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(room);
      natural = std::max(natural, line.naturalTextWidth());
    }
    layout.endLayout();
    return natural <= room ? 0 : advance - room;
  }
  static qreal Excess(const QString& text, const QStyleOptionViewItem& option, int room) {
    return Excess(text, QFontMetricsF(option.font).horizontalAdvance(text), option, room);
  }
};

// Whether the text layout draws c as a glyph of its own at its own advance, left to right,
// whatever stands beside it: no format character (the soft hyphen, zero-width characters,
// direction marks), no combining mark, nothing of a right-to-left script or of a script that the
// layout shapes.
bool DrawnAlone(char16_t c) {
  const QChar ch(c);
  switch (ch.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return false;
    default: break;
  }
  switch (ch.script()) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic: break;
    default: return false;
  }
  switch (ch.direction()) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirON:
    case QChar::DirWS: return true;
    default: return false;
  }
}

// The advance of each character as the list shows it (a control character's as its mark's) in
// one font, asked of the font when a character is first met. A search for where to shorten a text
// adds them up instead of laying out each piece it tries. In a font asked for no shaping, a text
// of characters that the font has and the layout draws alone is exactly as wide as they add up to
// (the layout neither kerns nor shapes it): such a text needs no layout at all. The texts come
// from one code page, so a few hundred characters (a few thousand in a double-byte page) fill it.
class ShownAdvances {
 public:
  // The advances of held's characters into advances (a pair of surrogates' on its first unit);
  // whether they add up exactly to the width of any piece of the text as shown.
  bool Of(std::u16string_view held, const QFont& font, std::vector<double>& advances) {
    if (!(font == font_)) {
      font_ = font;
      metrics_.emplace(font);
      exactFont_ = (font.styleStrategy() & QFont::PreferNoShaping) != 0;
      for (auto& page : pages_) page.reset();
    }
    advances.assign(held.size(), 0.0);
    bool exact = exactFont_ && Known(u'\u2026').exact;
    for (std::size_t i = 0; i < held.size(); ++i) {
      const char16_t c = held[i];
      if (QChar::isHighSurrogate(c) && i + 1 < held.size() && QChar::isLowSurrogate(held[i + 1])) {
        advances[i] = metrics_->horizontalAdvance(QString(reinterpret_cast<const QChar*>(held.data() + i), 2));
        exact = false;
        ++i;
        continue;
      }
      const Advance& a = Known(c);
      advances[i] = a.width;
      exact = exact && a.exact;
    }
    return exact;
  }

  double Ellipsis() { return Known(u'\u2026').width; }

 private:
  struct Advance {
    double width = -1;   // below 0: not asked yet
    bool exact = false;  // the font has it and the layout draws it alone
  };
  using Page = std::array<Advance, 256>;

  const Advance& Known(char16_t c) {
    auto& page = pages_[c >> 8];
    if (!page) page = std::make_unique<Page>();
    Advance& a = (*page)[c & 0xFF];
    if (a.width < 0) {
      if (IsMarked(c, ListMarkForm)) {
        const std::u16string_view mark = ControlMarkUtf16(c, ListMarkForm);
        a.width = metrics_->horizontalAdvance(
            QString(reinterpret_cast<const QChar*>(mark.data()), static_cast<qsizetype>(mark.size())));
        a.exact = std::all_of(mark.begin(), mark.end(), [this](char16_t m) { return Known(m).exact; });
      } else {
        a.width = metrics_->horizontalAdvance(QChar(c));
        a.exact = DrawnAlone(c) && metrics_->inFont(QChar(c));
      }
    }
    return a;
  }

  QFont font_;
  std::optional<QFontMetricsF> metrics_;
  bool exactFont_ = false;
  std::array<std::unique_ptr<Page>, 256> pages_;  // by the high byte of the code unit
};

QString Shown(std::u16string_view piece) { return TLogListModel::Marked(piece); }

// A tooltip that shows text as it is written. A tooltip takes a text that looks like HTML
// (Qt::mightBeRichText) for rich text; such a text goes as rich text that says it literally, its
// spaces kept and its lines unbroken as in a plain tooltip.
QString AsWritten(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace

// Draws the cells as the style draws them, with what the list decides: the selection only while
// the list has the keyboard focus; a data text that does not fit shortened by the rule both
// viewers share (a path keeps its file or key name), an action text at its end (by the style);
// the whole text as the tooltip of a cell that shows it shortened.
class TLogCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // A failure here (memory, for a text) must not leave the paint (MemoryFailures.h): the cell stays
  // unpainted and the failure is shown after the event.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    MemoryFailures::InPaint([&] { QStyledItemDelegate::paint(painter, option, index); });
  }

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip) {
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    QStyleOptionViewItem o = option;
    QStyledItemDelegate::initStyleOption(&o, index);  // the whole text
    const int room = CellText::Room(o);
    if (CellText::Excess(o.text, o, room) > 0) {
      QToolTip::showText(event->globalPos(), AsWritten(o.text), view->viewport(), option.rect);
    } else {
      QToolTip::hideText();
    }
    return true;
  }

  // What a cell shows, with option made for it by the view.
  QString ShownText(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    return o.text;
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
    if (option->rect.isEmpty()) return;  // asked for a size, not for a picture
    const int room = CellText::Room(*option);  // asked with the whole text
    // Measured as the text it holds (what an edit starts from), so that a shortening never cuts a
    // mark apart, as it shows; a shown text without a mark is that text itself (most cells).
    held_ = option->text.contains(QChar(MarkOpen)) ? index.data(TLogListModel::HeldTextRole).toString() : option->text;
    const std::u16string_view held(reinterpret_cast<const char16_t*>(held_.utf16()), static_cast<std::size_t>(held_.size()));
    const bool exact = advances_.Of(held, option->font, widths_);
    const qreal advance = exact ? std::accumulate(widths_.begin(), widths_.end(), 0.0)
                                : QFontMetricsF(option->font).horizontalAdvance(option->text);
    if (CellText::Excess(option->text, advance, *option, room) == 0) return;
    option->text = Shortened(held, *option, room, exact);
  }

 private:
  // held (too wide for room) shortened: the cut is found on its characters' advances, and where
  // they are not exact confirmed on what it keeps; where kerning or shaping make that wider than
  // the advances said, the search runs again with that much less room, and at last on each piece
  // it tries.
  QString Shortened(std::u16string_view held, const QStyleOptionViewItem& option, int room, bool exact) const {
    const double ellipsis = advances_.Ellipsis();
    double budget = room;
    for (int attempt = 0; attempt < 3; ++attempt) {
      QString shown = Shown(CutText(held, CutForCell(held, budget, widths_, ellipsis)));
      if (exact) return shown;
      const qreal excess = CellText::Excess(shown, option, room);
      if (excess == 0) return shown;
      budget -= excess;
    }
    return Shown(ShortenForCell(
        held, room, [&](std::u16string_view piece) { return room + CellText::Excess(Shown(piece), option, room); }));
  }

  mutable QString held_;               // the text of the cell being shown
  mutable std::vector<double> widths_;  // and its characters' advances
  mutable ShownAdvances advances_;
};


TLogListView::TLogListView(QWidget* parent) : QTreeView(parent), model_(new TLogListModel(this)) {
  setModel(model_);
  QItemSelectionModel* old = selectionModel();
  setSelectionModel(new ColumnZeroSelectionModel(model_, this));
  delete old;
  cells_ = new TLogCellDelegate(this);
  setItemDelegate(cells_);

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

QString TLogListView::ShownText(const QModelIndex& index) const {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  // The cell as the row draws it: its column's whole width, wherever the viewport ends.
  const QRect row = visualRect(index);
  option.rect = QRect(columnViewportPosition(index.column()), row.y(), columnWidth(index.column()), row.height());
  return cells_->ShownText(option, index);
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
