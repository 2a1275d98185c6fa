#include "LogListModel.h"

#include "tvl/Cp1252.h"

namespace tvl {
namespace {

QString Decode(const std::string& text) {
  QString s(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
  Cp1252ToUtf16(text, reinterpret_cast<char16_t*>(s.data()));
  return s;
}

}  // namespace

void TLogListModel::BeginUpdate() {
  if (updateDepth_++ == 0) beginResetModel();
}

void TLogListModel::EndUpdate() {
  if (updateDepth_ > 0 && --updateDepth_ == 0) endResetModel();
}

void TLogListModel::Clear() {
  if (Updating()) {
    rows_.clear();
    return;
  }
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void TLogListModel::Add(const EntryTexts& texts) {
  Q_ASSERT(Updating());
  rows_.push_back({Decode(texts.ActionText), Decode(texts.DataText1), Decode(texts.DataText2)});
}

void TLogListModel::Reserve(int rows) { rows_.reserve(static_cast<std::size_t>(rows)); }

QString TLogListModel::Text(int row, int column) const {
  return rows_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
}

int TLogListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TLogListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant TLogListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole) return Text(index.row(), index.column());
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
  if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
      index.column() != ColAction) {
    return false;
  }
  rows_[static_cast<std::size_t>(index.row())][ColAction] = value.toString();
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

}  // namespace tvl
