// The report list: three left-aligned columns, rows in the order added, one row selected at a
// time with only its first cell highlighted, the first cell editable in place. Column widths
// follow ShareOutColumns; long data texts are shortened by ShortenForCell, long action texts at
// the end, and a cell whose text does not fit shows it whole as its tooltip. Control characters
// show as visible marks in the bracket form ("⟨1B⟩"), which reads at any size whatever the fonts
// (the control pictures of fonts that have them are specks at the list's size).
#pragma once

#include <QTreeView>
#include <exception>

#include "LogListModel.h"

namespace tvl {

class TLogCellDelegate;  // how the list draws its cells

class TLogListView : public QTreeView {
  Q_OBJECT

 public:
  explicit TLogListView(QWidget* parent = nullptr);

  TLogListModel* Items() const { return model_; }

  // Suspends redrawing and starts one model reset; EndUpdate redraws once, scrolled to the top
  // with no row selected. Nested calls are counted.
  void BeginUpdate();
  void EndUpdate();

  bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

  // What "Aktion" needs to show its widest possible text in the list's font, cell margins included.
  int ActionNeed() const { return actionNeed_; }

  // What a cell shows at the list's present widths: its text, shortened where it does not fit.
  QString ShownText(const QModelIndex& index) const;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;  // the viewport's size

 private:
  // Shares the viewport's width out among the columns.
  void ShareOutWidth();
  void MeasureActionNeed();

  TLogListModel* model_;
  TLogCellDelegate* cells_;
  int updateDepth_ = 0;
  bool sharing_ = false;  // ShareOutWidth is resizing the columns
  bool dragged_ = false;  // a column was resized by other means since the list last changed size
  int actionNeed_ = 0;
};

// Keeps a list's rows redrawn only once for a whole rebuild. Ending the update lays the rows out
// and redraws them, which needs memory: a failure there is shown after the event (it cannot leave
// a destructor), unless a failure of the rebuild itself is already on its way.
class TListUpdate {
 public:
  explicit TListUpdate(TLogListView& list) : list_(list), failing_(std::uncaught_exceptions()) {
    list_.BeginUpdate();
  }
  ~TListUpdate();
  TListUpdate(const TListUpdate&) = delete;
  TListUpdate& operator=(const TListUpdate&) = delete;

 private:
  TLogListView& list_;
  int failing_;  // exceptions on their way when the update began
};

}  // namespace tvl
