/*
 * Keeps the texts of all rows in one UTF-16 buffer and finds each cell by its start offset. Add
 * appends a row's cells in column order, Text cuts them out again, and edits to first cells lie
 * apart in a map that Text asks first.
 */
#include "tvl/RowTexts.h"

#include "tvl/Data.h"

namespace tvl {

void RowTexts::Clear() {
  texts_.clear();
  // The leading 0 lets cell c span starts_[c] to starts_[c + 1], the last cell included.
  starts_.assign(1, 0);
  edits_.clear();
}

void RowTexts::Reserve(int rows) {
  starts_.reserve(static_cast<std::size_t>(rows) * Columns + 1);
  texts_.reserve(static_cast<std::size_t>(rows) * 96);  // a typical row; the buffer grows if needed
}

void RowTexts::AppendCell(const std::string& text, const CodePage& page) {
  page.AppendUtf16(text, texts_);
  starts_.push_back(texts_.size());
}

void RowTexts::Add(const EntryTexts& texts) {
  AppendCell(texts.ActionText, CodePage::Windows1252());
  AppendCell(texts.DataText1, *entryPage_);
  AppendCell(texts.DataText2, *entryPage_);
}

void RowTexts::AddStoreEntries(char timeSeparator) {
  const int count = ShownEntryCount();  // 0 without a table: nothing is read then
  Reserve(Rows() + count);
  EntryTexts texts;  // reused: describing allocates nothing once the texts have grown
  for (int i = 0; i < count; ++i) {
    DescribeEntry(LogEntries[static_cast<std::size_t>(i)], timeSeparator, texts);
    Add(texts);
  }
}

std::u16string_view RowTexts::Text(int row, int column) const {
  if (column == 0 && !edits_.empty()) {
    if (const auto it = edits_.find(row); it != edits_.end()) return it->second;
  }
  const std::size_t cell = static_cast<std::size_t>(row) * Columns + static_cast<std::size_t>(column);
  return std::u16string_view(texts_).substr(starts_[cell], starts_[cell + 1] - starts_[cell]);
}

// The buffer stays as it is, so no later offset has to move.
void RowTexts::EditFirstCell(int row, std::u16string text) { edits_[row] = std::move(text); }

}  // namespace tvl
