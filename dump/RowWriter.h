// Writes list rows as TSV, CSV or JSON Lines into a buffer that goes out in whole lines. The
// action texts are Windows-1252, the data texts are in the entries' code page; both come out as
// UTF-8.
//
// No control character from a log or a file name reaches the output as it is:
//   TSV   \\ \t \n \r \0; \xHH for any other C0 control and DEL (HH = its code, 01 ... 7f);
//         \u00HH for a C1 control (0080 ... 009f); in a file name, \xHH (80 ... ff) for a byte
//         that is not part of UTF-8, and \uHHHH for a bidirectional control (U+061C, U+200E,
//         U+200F, U+202A ... U+202E, U+2066 ... U+2069) or a line or paragraph separator
//         (U+2028, U+2029). Every escape reverses to exactly one character or byte.
//   JSON  the escapes of RFC 8259, and \u00HH for DEL and the C1 controls as well; in a file
//         name, U+FFFD for a byte that is not UTF-8 and \uHHHH as in TSV.
//   CSV   RFC 4180 quoting; control characters become their visible marks (ControlMarks.h);
//         a file name's bytes that are not UTF-8 become U+FFFD.
// The texts of entries get the same escapes for the bidirectional controls and line separators,
// which only a UTF-8 log (code page 65001) can hold; U+200E and U+200F, which the Hebrew and
// Arabic code pages hold and which belong to such texts, are written as they are.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tvl/Data.h"
#include "tvl/EntryPresentation.h"
#include "Console.h"
#include "tvl/TextPolicy.h"

namespace tvl {

// Excel: what a German Excel opens right on a double-click: UTF-8 with a byte-order mark, ";"
// between cells, CRLF, CSV's quoting and marks, and an apostrophe before a cell that Excel would
// take for a formula.
enum class DumpFormat { Tsv, Csv, Json, Excel };

// The header line of CSV and of the Excel form (the latter after its byte-order mark), which comes
// once before all rows; empty for the other formats.
std::string_view HeaderLine(DumpFormat format, bool withFileColumn);

// Writes text made of whole lines to a stream so that no line is ever broken by another writer of
// the same pipe: every write ends at a line end and is at most the stream's WholeWriteSize; a
// single line longer than that goes out in one write of its own, which a pipe may split.
class LineOutput {
 public:
  explicit LineOutput(std::unique_ptr<OutputStream> stream) : stream_(std::move(stream)) {}

  // lines: whole lines, each ending in '\n'. False when the output failed (Error() tells why);
  // every later call then does nothing.
  bool Write(std::string_view lines);
  // May be asked on any thread while another one writes (converters take turns at one output).
  bool Failed() const { return failed_.load(std::memory_order_acquire); }
  // REQUIRES: no write under way.
  const StreamError& Error() const { return error_; }

 private:
  std::unique_ptr<OutputStream> stream_;
  StreamError error_;
  std::atomic<bool> failed_{false};
};

// A line made in a buffer of fixed size, allocating nothing: for the messages and status records,
// which must go out also when memory has run out. A line longer than the buffer goes out in
// several writes.
class FixedLine {
 public:
  explicit FixedLine(LineOutput& out) : out_(out) {}
  FixedLine(const FixedLine&) = delete;
  FixedLine& operator=(const FixedLine&) = delete;

  void append(const char* p, std::size_t n);
  void push_back(char c) { append(&c, 1); }
  FixedLine& operator+=(std::string_view text) {
    append(text.data(), text.size());
    return *this;
  }
  // Writes what is left of the line, its end included. False when the output failed.
  bool Finish();

 private:
  LineOutput& out_;
  bool failed_ = false;
  std::size_t size_ = 0;
  std::array<char, std::size_t{1} << 16> buffer_;
};

// Appends UTF-8 text (a file name, a message) escaped as a TSV field is: what stderr shows.
void AppendTsvEscapedUtf8(std::string_view utf8, std::string& out);
void AppendTsvEscapedUtf8(std::string_view utf8, FixedLine& out);

// Appends UTF-8 text (a file name, a message) as the inside of a JSON string.
void AppendJsonEscapedUtf8(std::string_view utf8, std::string& out);
void AppendJsonEscapedUtf8(std::string_view utf8, FixedLine& out);

class RowWriter {
 public:
  // withFileColumn: TSV and CSV rows begin with the file name (JSON rows always name it).
  // entryPage: the code page of the entries' texts; it must outlive the writer.
  // out: where the rows go, in writes of about 64 KiB as they are made, or null to keep them for
  // TakeRows. mayWrite, where given, is asked before such a write: while it says no, the rows stay
  // in the buffer (a thread whose file is not yet next in the output).
  RowWriter(DumpFormat format, bool withFileColumn, const CodePage& entryPage, LineOutput* out,
            std::function<bool()> mayWrite = {});

  // One row: the entry's texts (and in JSON its fields). fileName is UTF-8 as far as it is valid;
  // fileIndex is the file's place in the run's names, index the entry's in the file; fromFile says
  // whether all 520 bytes of the entry were read from the file (JSON says so of every row). What
  // throws (an allocation) leaves none of the row behind: rows are kept whole or not at all.
  void Row(std::string_view fileName, std::uint64_t fileIndex, int index, const TLogEntry& entry,
           const EntryTexts& texts, bool fromFile);

  // Writes out what is buffered, in whole lines (whatever mayWrite says). False when the output
  // failed; every later call then does nothing.
  bool Flush();
  bool Failed() const { return out_ != nullptr && out_->Failed(); }
  // The rows buffered so far, which leave the writer.
  std::string TakeRows();
  // Makes the next rows in buffer's storage where it is larger than the writer's own.
  void Reuse(std::string buffer);

 private:
  void AppendRow(std::string_view fileName, std::uint64_t fileIndex, int index, const TLogEntry& entry,
                 const EntryTexts& texts, bool fromFile);
  // page: the code page of text, or null for UTF-8.
  void Field(std::string_view text, const CodePage* page);
  const std::string& FileField(std::string_view fileName);
  void EndLine();
  void JsonFields(const TLogEntry& entry);

  DumpFormat format_;
  bool withFileColumn_;
  const CodePage& entryPage_;
  LineOutput* out_;
  std::function<bool()> mayWrite_;
  bool firstField_ = true;
  std::string buffer_;
  // The file name as the format writes it, made once per file rather than once per row.
  std::string fileName_;
  std::string fileField_;
};

}  // namespace tvl
