// The texts of a list's rows as both viewers hold them: copies of the entries' texts, three cells a
// row in the order added, all in one buffer so that a rebuild of thousands of rows costs a handful
// of allocations. The texts are kept as the entries hold them, 8-bit, and decoded to UTF-16 when a
// cell is asked for: a rebuild copies bytes, and only the rows on screen are ever decoded. The
// action texts are the program's own (Windows-1252); the data texts are in the entries' code page,
// Windows-1252 unless set otherwise. The first cell of a row may be edited; that changes only what
// the row shows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tvl/TextPolicy.h"
#include "tvl/EntryPresentation.h"

namespace tvl {

class RowTexts {
 public:
  static constexpr int Columns = 3;

  // The code page of the entries' texts. "page" must outlive this.
  void SetEntryCodePage(const CodePage& page) { entryPage_ = &page; }

  void Clear();  // keeps the storage for the next rebuild
  void Reserve(int rows);
  void Add(const EntryTexts& texts);
  // Adds one row for each entry that the log store shows (none while there is no table), in
  // store order, each described with timeSeparator. An entry that cannot be described throws
  // EFileDateError; the rows before it stay.
  void AddStoreEntries(char timeSeparator);

  int Rows() const { return static_cast<int>((starts_.size() - 1) / Columns); }
  // The text of a cell, decoded. REQUIRES: 0 <= row < Rows(), 0 <= column < Columns.
  std::u16string Text(int row, int column) const;
  // The same into out, which it replaces: for callers that decode one cell after another.
  void TextInto(int row, int column, std::u16string& out) const;
  // Replaces what the row's first cell shows.
  void EditFirstCell(int row, std::u16string text);

 private:
  void AppendCell(const std::string& text);

  const CodePage* entryPage_ = &CodePage::Windows1252();

  std::string bytes_;
  std::vector<std::size_t> starts_{
      0};  // cell i (row * Columns + column) is bytes_[starts_[i], starts_[i + 1])
  std::unordered_map<int, std::u16string> edits_;
};

}  // namespace tvl
