// Converting install log files to rows: one file at a time, or many at once on several threads
// with the rows written in the order the files were named.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RowWriter.h"
#include "tvl/Data.h"
#include "tvl/EntryPresentation.h"
#include "tvl/System.h"

namespace tvl {

// What became of one file.
struct Converted {
  std::string rows;                   // rows not yet written (a converter without output)
  std::vector<std::string> problems;  // German, UTF-8, in the order they arose
  LoadStatus load = LoadStatus::Loaded;
  bool badDate = false;      // an entry's date could not be shown; the rows stop before it
  bool outOfMemory = false;  // memory ran out; the rows stop where it did
  int entries = 0;           // rows made
  bool Complete() const { return load == LoadStatus::Loaded && !badDate && !outOfMemory; }
  // What stderr and the status record say: the problems, or the want of memory where even its
  // message could not be kept.
  std::vector<std::string> Messages() const;
};

// The settings every converter shares; read only while conversions run.
struct ConversionSettings {
  DumpFormat format = DumpFormat::Tsv;
  bool withFileColumn = false;
  const CodePage* entryPage = &CodePage::Windows1252();
  char timeSeparator = ':';
};

// Converts files one after another with a store of its own (a header and an entry table), so
// that converters on different threads share nothing but the settings.
class Converter {
 public:
  // out: where the rows go as they are made. turn: null for the one converter of a program, whose
  // rows all go out by the end of Convert; otherwise the
  // number of files whose output is complete, shared by converters on several threads: the rows
  // of the file of index n go out as they are made only once turn is n, and Convert leaves the
  // rest in Converted::rows. Throws std::bad_alloc when the entry table cannot be allocated.
  Converter(const ConversionSettings& settings, LineOutput& out,
            const std::atomic<std::size_t>* turn = nullptr);

  RowWriter& Writer() { return writer_; }
  // Loads file (shared with other readers) and makes its rows, as the viewer lists them after
  // opening it: the rows stop at an entry whose date cannot be shown. index: the file's place in
  // the output. Never throws.
  Converted Convert(const std::string& file, std::size_t index = 0);

 private:
  const ConversionSettings& settings_;
  TLogHeader header_{};
  EntryTable table_;
  const std::atomic<std::size_t>* turn_;
  std::size_t index_ = 0;
  RowWriter writer_;
  EntryTexts texts_;
};

// The status record of a file, one JSON line: its name, what became of it ("read", "missing",
// "unreadable", "damaged", "out-of-memory") with a finer code, the rows made, whether they are
// complete, and the reason.
std::string StatusRecord(const std::string& file, const Converted& result);

// Converts files[0 ...] on as many threads as there are converters (made beforehand by the caller
// on turn: converters[k] for thread k) and hands each result to deliver on the calling thread, in
// the order of files: the rows that its converter kept, then whatever deliver writes after them.
// The rows of the file next in order go out while it is converted; files ahead of it keep theirs
// until their turn. Sets turn. deliver returns false to stop: no further file is started and no
// further result is delivered.
void ConvertInOrder(const std::vector<std::string>& files,
                    std::vector<std::unique_ptr<Converter>>& converters, std::atomic<std::size_t>& turn,
                    const std::function<bool(std::size_t index, Converted&)>& deliver);

}  // namespace tvl
