// Writes list rows as TSV, CSV or JSON Lines into a buffer that goes to a file descriptor in
// large writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tvl/EntryPresentation.h"

namespace tvl {

enum class DumpFormat { Tsv, Csv, Json };

class RowWriter {
 public:
  // withFileColumn: TSV and CSV rows begin with the file name (more than one file given).
  RowWriter(int fd, DumpFormat format, bool withFileColumn);

  // The CSV header line; nothing for the other formats.
  void Header();
  // One row. fileName is written as given; the texts are Windows-1252 and come out as UTF-8.
  void Row(std::string_view fileName, int index, std::int32_t kind, const EntryTexts& texts);

  // Writes out what is buffered. False when the output failed (errno tells why); every later
  // call then does nothing.
  bool Flush();
  bool Failed() const { return failed_; }
  int Error() const { return error_; }  // errno of the failed write

 private:
  void Field(std::string_view cp1252Text);
  void RawField(std::string_view utf8Text);
  void Text(std::string_view text, bool decode);
  void Separator();
  void EndLine();
  void MaybeFlush();

  int fd_;
  DumpFormat format_;
  bool withFileColumn_;
  bool failed_ = false;
  int error_ = 0;
  bool firstField_ = true;
  std::string buffer_;
};

}  // namespace tvl
