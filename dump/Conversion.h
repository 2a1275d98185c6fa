// Converting install log files to rows: one file at a time, or many at once on several threads
// with the rows written in the order the files were named.
#pragma once

#include <atomic>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RowWriter.h"
#include "tvl/Data.h"
#include "tvl/EntryPresentation.h"
#include "tvl/LogReader.h"
#include "tvl/Messages.h"
#include "tvl/System.h"

namespace tvl {

// Why a log that is one of the call's own outputs is not read.
inline constexpr std::string_view IsOutputText = "ist eine Ausgabe dieses Aufrufs und wird nicht gelesen";

// What became of one file.
struct Converted {
  std::string rows;  // rows not yet written (a converter without output)
  LoadStatus load = LoadStatus::Loaded;
  std::string loadReason;                 // German, UTF-8; empty where memory ran out for it too
  std::optional<EFileDateError> badDate;  // an entry's date could not be shown: the rows stop there
  int badDateEntry = 0;
  bool outOfMemory = false;  // memory ran out after the load: the rows stop where it did
  int entries = 0;           // rows made
  int entriesRead = 0;       // entries whose 520 bytes all came from the file
  bool isOutput = false;     // the file is one of the call's outputs: not read

  bool Complete() const { return load == LoadStatus::Loaded && !badDate && !outOfMemory && !isOutput; }
  // Memory ran out for the file: in the load, in making its rows, or for its converter.
  bool MemoryRanOut() const { return outOfMemory || MemoryRanOutInLoad(); }
  bool MemoryRanOutInLoad() const { return load == LoadStatus::OutOfMemory || load == LoadStatus::NoStore; }

  // Calls visit once for each problem, in the order they arose, with the parts of its message
  // (German, UTF-8): what stderr and the status record say. Allocates nothing, so that the
  // problems are told also when memory has run out.
  template <typename Visit>
  void ForEachProblem(Visit&& visit) const {
    if (isOutput) visit({IsOutputText});
    if (load != LoadStatus::Loaded) visit({loadReason.empty() ? OutOfMemoryText : std::string_view(loadReason)});
    if (badDate) {
      char number[16];
      const auto end = std::to_chars(number, number + sizeof number, badDateEntry).ptr;
      visit({"Eintrag ", std::string_view(number, static_cast<std::size_t>(end - number)), ": ",
             badDate->what()});
    }
    if (outOfMemory && load != LoadStatus::OutOfMemory) visit({OutOfMemoryText});
  }
};

// The settings every converter shares; read only while conversions run.
struct ConversionSettings {
  DumpFormat format = DumpFormat::Tsv;
  bool withFileColumn = false;
  const CodePage* entryPage = &CodePage::Windows1252();
  char timeSeparator = ':';
  std::uint64_t firstFileIndex = 0;  // the fileIndex of the run's first name (a share of a longer list)
  std::vector<FileIdentity> outputs;  // the files the call writes: a log that is one of them is not read
};

// Converts files one after another with a store of its own (a header and an entry table), so
// that converters on different threads share nothing but the settings.
class Converter {
 public:
  // out: where the rows go as they are made. turn: null for a converter whose rows all go out by
  // the end of Convert; otherwise the number of files whose output is complete, shared by
  // converters on several threads: the rows of the file of index n go out as they are made only
  // once turn is n, and Convert leaves the rest in Converted::rows. Throws std::bad_alloc when the
  // entry table or the rows' buffer cannot be allocated.
  Converter(const ConversionSettings& settings, LineOutput& out,
            const std::atomic<std::size_t>* turn = nullptr);

  RowWriter& Writer() { return writer_; }
  // Loads file (shared with other readers) and makes its rows, as the viewer lists them after
  // opening it: the rows stop at an entry whose date cannot be shown, or where memory ran out.
  // index: the file's place in the output. Never throws.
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

// What a file that got no converter (memory ran out for its store) delivers: no rows.
Converted WithoutConverter();

// Writes the status record of a file, one JSON line: its name and place in the run's names, what
// became of it ("read", "missing", "unreadable", "damaged", "out-of-memory") with a finer code, the
// rows made and the entries read whole from the file, whether they are complete, and the reason.
// Allocates nothing. False when the output failed.
bool WriteStatusRecord(LineOutput& out, const std::string& file, std::uint64_t fileIndex, const Converted& result);

// The names of a run, in order: those of the command line, then those of a list (one a line, or
// each ending in NUL) read as the names are taken, so that any number of names takes the memory of
// a few. Empty names are passed over; a byte-order mark before the first name, and in a list of
// lines a carriage return before the line end (a list written on Windows), are not part of a name.
class NameSource {
 public:
  // list: null when there is none. Throws std::bad_alloc when the list's buffer cannot be had.
  NameSource(std::vector<std::string> named, std::unique_ptr<InputFile> list, bool nullSeparated);

  // The next name; false when there is none: the names ended, or the list failed (Failed()).
  // Reads no further than that name. Never throws.
  bool Next(std::string& name);
  // Reads the list's next name ahead where no name is waiting, so that a list that cannot give
  // its first name fails before anything is written. Never throws.
  void ReadAhead();
  // Why the list ended before its end (reading failed, or a name did not fit in memory), German;
  // empty while it has not.
  const std::string& Failure() const { return failure_; }
  bool Failed() const { return failed_; }

 private:
  // The next name of the list into name. Throws std::bad_alloc.
  bool ReadName(std::string& name);
  void Fail(std::string_view reason) noexcept;

  std::deque<std::string> ahead_;  // the command line's names not yet taken
  std::unique_ptr<InputFile> list_;
  char end_;
  std::unique_ptr<char[]> buffer_;
  std::size_t at_ = 0, size_ = 0;
  bool started_ = false, ended_ = false, failed_ = false;
  std::string failure_;
};

// Converts the names of names on as many threads as there are converters (made beforehand by the
// caller on turn: converters[k] for thread k; a thread that cannot be started leaves its
// converter idle, and with none started the calling thread converts) and hands each result to
// deliver on the calling thread, in the order of the names: the rows that its converter kept,
// then whatever deliver writes after them. The rows of the file next in order go out while it is
// converted; files ahead of it keep theirs until their turn. Sets turn. deliver returns false to
// stop: no further file is started and no further result is delivered. Every thread has ended
// when it returns, also when deliver throws.
void ConvertInOrder(NameSource& names, std::vector<std::unique_ptr<Converter>>& converters,
                    std::atomic<std::size_t>& turn,
                    const std::function<bool(std::size_t index, const std::string& name, Converted&)>& deliver);

}  // namespace tvl
