#include "tvl/RowTexts.h"

#include "tvl/Data.h"

namespace tvl {
namespace {

constexpr int PrefetchAhead = 8;

}  // namespace

void RowTexts::Clear() {
  bytes_.clear();
  starts_.assign(1, 0);
  edits_.clear();
}

void RowTexts::Reserve(int rows) {
  starts_.reserve(static_cast<std::size_t>(rows) * Columns + 1);
  bytes_.reserve(static_cast<std::size_t>(rows) * 96);  // a typical row; the buffer grows if needed
}

void RowTexts::AppendCell(const std::string& text) {
  bytes_.append(text);
  starts_.push_back(bytes_.size());
}

void RowTexts::Add(const EntryTexts& texts) {
  AppendCell(texts.ActionText);
  AppendCell(texts.DataText1);
  AppendCell(texts.DataText2);
}

void RowTexts::AddStoreEntries(char timeSeparator) {
  const int count = ShownEntryCount();  // 0 without a table: nothing is read then
  Reserve(Rows() + count);
  std::size_t ends[3];
  for (int i = 0; i < count; ++i) {
    // The table is 2 MB and, after a load or anything else the program did, rarely in the cache:
    // the parts of an entry that describing reads are asked for some entries ahead.
    if (i + PrefetchAhead < count) {
      const TLogEntry& ahead = LogEntries[static_cast<std::size_t>(i + PrefetchAhead)];
      __builtin_prefetch(&ahead.Kind);
      __builtin_prefetch(&ahead.Data1[64]);
      __builtin_prefetch(&ahead.Data2[0]);
    }
    // Straight into the buffer: a row is there whole or, when its entry cannot be described, not.
    AppendEntryTexts(LogEntries[static_cast<std::size_t>(i)], timeSeparator, bytes_, ends);
    starts_.insert(starts_.end(), std::begin(ends), std::end(ends));
  }
}

void RowTexts::TextInto(int row, int column, std::u16string& out) const {
  if (column == 0 && !edits_.empty()) {
    if (const auto it = edits_.find(row); it != edits_.end()) {
      out = it->second;
      return;
    }
  }
  const std::size_t cell = static_cast<std::size_t>(row) * Columns + static_cast<std::size_t>(column);
  const std::string_view bytes =
      std::string_view(bytes_).substr(starts_[cell], starts_[cell + 1] - starts_[cell]);
  out.clear();
  (column == 0 ? CodePage::Windows1252() : *entryPage_).AppendUtf16(bytes, out);
}

std::u16string RowTexts::Text(int row, int column) const {
  std::u16string text;
  TextInto(row, column, text);
  return text;
}

void RowTexts::EditFirstCell(int row, std::u16string text) { edits_[row] = std::move(text); }

}  // namespace tvl
