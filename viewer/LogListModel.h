// The rows of the log list: a flat table of text copies (RowTexts), three cells a row, in the
// order added.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <string_view>

#include "tvl/ControlMarks.h"
#include "tvl/EntryPresentation.h"
#include "tvl/RowTexts.h"

namespace tvl {

class TLogListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { ColAction, ColData1, ColData2, ColumnCount };
  // The text a cell holds, without its marks (what an edit starts from, Qt::EditRole as well).
  static constexpr int HeldTextRole = Qt::UserRole;

  using QAbstractTableModel::QAbstractTableModel;

  // A rebuild: BeginUpdate starts one model reset, EndUpdate ends it. Calls nest; only the
  // outermost pair resets the model. Clear and Add change the rows silently in between.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return updateDepth_ > 0; }

  // Removes all rows. Outside BeginUpdate/EndUpdate it resets the model on its own.
  void Clear();
  // Appends a row with the three texts of an entry (the action text in Windows-1252, the data
  // texts in the entries' code page).
  // REQUIRES: inside BeginUpdate/EndUpdate.
  void Add(const EntryTexts& texts);
  // Appends the rows of every entry the log store shows (RowTexts::AddStoreEntries).
  // REQUIRES: inside BeginUpdate/EndUpdate.
  void AddStoreEntries(char timeSeparator);
  void Reserve(int rows);

  // The text a cell holds (what an edit starts from), and what it shows: the same with every
  // control character as its visible mark (ListMarkForm).
  QString Text(int row, int column) const;
  QString Shown(int row, int column) const;
  // text as a list shows it: every control character and line separator as its mark.
  static QString Marked(std::u16string_view text);
  // The code page of the entries' texts (Windows-1252 until set); page must outlive the model.
  void SetEntryCodePage(const CodePage& page) { rows_.SetEntryCodePage(page); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Only the first cell takes an edit; it changes what this row shows, nothing else.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  RowTexts rows_;
  mutable std::u16string scratch_;  // a cell's text on its way into a QString
  int updateDepth_ = 0;
};

}  // namespace tvl
