#include "LogListModel.h"

#include <algorithm>

#include "tvl/ControlMarks.h"
#include "tvl/Cp1252.h"

namespace tvl {
void TLogListModel::BeginUpdate() {
  if (updateDepth_++ == 0) beginResetModel();
}

void TLogListModel::EndUpdate() {
  if (updateDepth_ > 0 && --updateDepth_ == 0) endResetModel();
}

void TLogListModel::Clear() {
  const bool own = !Updating();
  if (own) beginResetModel();
  texts_.resize(0);  // keeps the storage for the next rebuild
  starts_.assign(1, 0);
  edits_.clear();
  if (own) endResetModel();
}

void TLogListModel::AppendCell(const std::string& cp1252) {
  const qsizetype at = texts_.size();
  texts_.resize(at + static_cast<qsizetype>(cp1252.size()));
  Cp1252ToUtf16(cp1252, reinterpret_cast<char16_t*>(texts_.data()) + at);  // one code unit per byte
  starts_.push_back(texts_.size());
}

void TLogListModel::Add(const EntryTexts& texts) {
  Q_ASSERT(Updating());
  AppendCell(texts.ActionText);
  AppendCell(texts.DataText1);
  AppendCell(texts.DataText2);
}

void TLogListModel::Reserve(int rows) {
  starts_.reserve(static_cast<std::size_t>(rows) * ColumnCount + 1);
  texts_.reserve(static_cast<qsizetype>(rows) * 96);  // a typical row; the string grows if needed
}

QString TLogListModel::Text(int row, int column) const {
  Q_ASSERT(row >= 0 && row < rowCount() && column >= 0 && column < ColumnCount);
  if (column == ColAction) {
    if (const auto it = edits_.find(row); it != edits_.end()) return it->second;
  }
  const std::size_t cell = static_cast<std::size_t>(row) * ColumnCount + static_cast<std::size_t>(column);
  return texts_.mid(starts_[cell], starts_[cell + 1] - starts_[cell]);
}

int TLogListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>((starts_.size() - 1) / ColumnCount);
}

int TLogListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TLogListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  if (role == Qt::EditRole) return Text(index.row(), index.column());
  if (role == Qt::DisplayRole) {
    // Control characters show as visible marks, never as a line break that hides the rest.
    QString text = Text(index.row(), index.column());
    const auto isControl = [](QChar c) { return IsControlCharacter(c.unicode()); };
    if (std::any_of(text.cbegin(), text.cend(), isControl)) {
      const std::u16string marked = WithControlMarks(std::u16string_view(
          reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
      text = QString::fromStdU16String(marked);
    }
    return text;
  }
  return {};
}

QVariant TLogListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) {
    switch (section) {
      case ColAction: return QStringLiteral("Aktion");
      case ColData1: return QStringLiteral("Daten (1)");
      case ColData2: return QStringLiteral("Daten (2)");
      default: return {};
    }
  }
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags TLogListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.isValid() && index.column() == ColAction) f |= Qt::ItemIsEditable;
  return f;
}

bool TLogListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole ||
      !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
      index.column() != ColAction) {
    return false;
  }
  edits_[index.row()] = value.toString();
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

}  // namespace tvl
