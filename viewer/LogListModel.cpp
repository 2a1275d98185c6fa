/*
 * Feeds the log list's view from a flat row store, turning stored cell texts into Qt strings on
 * request. Rows enter between BeginUpdate and EndUpdate, so that the view sees a whole rebuild as
 * one model reset. Reading goes the other way: data picks the held or the marked text by role, and
 * both pass through the one buffer scratch_. An edit of a first cell goes through setData into the
 * same store and is announced for that cell alone.
 */
#include "LogListModel.h"

#include <algorithm>

#include "tvl/ControlMarks.h"
#include "tvl/InterfaceTexts.h"

namespace tvl {
void TLogListModel::BeginUpdate() {
  // The count is tested before it rises: a first call (0 to 1) opens the reset, a nested one (1 to
  // 2) only counts.
  if (updateDepth_++ == 0) beginResetModel();
}

void TLogListModel::EndUpdate() {
  // A call without a matching BeginUpdate does nothing, so the count never drops below 0.
  if (updateDepth_ > 0 && --updateDepth_ == 0) endResetModel();
}

void TLogListModel::Clear() {
  // Inside an update the reset is already open and the removal becomes part of it.
  const bool own = !Updating();
  if (own) beginResetModel();
  rows_.Clear();
  if (own) endResetModel();
}

void TLogListModel::Add(const EntryTexts& texts) {
  // No row insertion is signalled here; the view learns of the new rows when the reset ends.
  Q_ASSERT(Updating());
  rows_.Add(texts);
}

void TLogListModel::AddStoreEntries(char timeSeparator) {
  Q_ASSERT(Updating());
  rows_.AddStoreEntries(timeSeparator);
}

void TLogListModel::Reserve(int rows) { rows_.Reserve(rows); }

QString TLogListModel::Text(int row, int column) const {
  Q_ASSERT(row >= 0 && row < rowCount() && column >= 0 && column < ColumnCount);
  rows_.TextInto(row, column, scratch_);
  // The QString copies the characters, so it stays valid when the next cell overwrites scratch_.
  return QString(reinterpret_cast<const QChar*>(scratch_.data()), static_cast<qsizetype>(scratch_.size()));
}

// A valid parent is a cell, and cells have no children in a flat table.
int TLogListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.Rows(); }

int TLogListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString TLogListModel::Marked(std::u16string_view text) {
  // Control characters and line separators show as visible marks, never as a line break that
  // hides the rest.
  const auto isMarked = [](char16_t c) { return IsMarked(c, ListMarkForm); };
  if (std::none_of(text.begin(), text.end(), isMarked)) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
  }
  return QString::fromStdU16String(WithControlMarks(text, ListMarkForm));
}

QString TLogListModel::Shown(int row, int column) const {
  Q_ASSERT(row >= 0 && row < rowCount() && column >= 0 && column < ColumnCount);
  rows_.TextInto(row, column, scratch_);
  return Marked(scratch_);
}

QVariant TLogListModel::data(const QModelIndex& index, int role) const {
  // An index that passes here also meets the range assertions of Text and Shown.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  if (role == Qt::EditRole || role == HeldTextRole) return Text(index.row(), index.column());
  if (role == Qt::DisplayRole) return Shown(index.row(), index.column());
  return {};
}

QVariant TLogListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) {
    switch (section) {
      case ColAction: return QStringLiteral(TVL_COLUMN_ACTION);
      case ColData1: return QStringLiteral(TVL_COLUMN_DATA1);
      case ColData2: return QStringLiteral(TVL_COLUMN_DATA2);
      default: return {};
    }
  }
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags TLogListModel::flags(const QModelIndex& index) const {
  // What a table model gives a cell of its own, without asking for the row and column counts
  // again: the view asks for every row when it lays them out.
  if (index.model() != this || index.row() < 0 || index.row() >= rows_.Rows() ||
      index.column() < 0 || index.column() >= ColumnCount) {
    return Qt::NoItemFlags;
  }
  Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
  // Matches setData, which refuses the other columns.
  if (index.column() == ColAction) f |= Qt::ItemIsEditable;
  return f;
}

bool TLogListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole ||
      !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
      index.column() != ColAction) {
    return false;
  }
  const QString text = value.toString();
  // The length is passed along, so a null character within the text does not end it.
  rows_.EditFirstCell(index.row(), std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                                                  static_cast<std::size_t>(text.size())));
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

}  // namespace tvl
