#include "RowWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "tvl/ControlMarks.h"
#include "tvl/InterfaceTexts.h"
#include "tvl/Utf.h"

namespace tvl {
namespace {

constexpr std::size_t FlushAt = 1 << 16;
constexpr char Hex[] = "0123456789abcdef";
constexpr std::string_view Replacement = "\xEF\xBF\xBD";  // U+FFFD

using PlainTable = std::array<bool, 256>;
// Escapes and keys as views of known length: appended without being measured each time.
using namespace std::string_view_literals;

// Printable ASCII, less the bytes that the format escapes.
constexpr PlainTable MakePlain(std::string_view special) {
  PlainTable t{};
  for (int b = 0x20; b < 0x7F; ++b) t[static_cast<std::size_t>(b)] = true;
  for (const char c : special) t[static_cast<unsigned char>(c)] = false;
  return t;
}

template <typename Out>
void AppendHexEscape(char kind, unsigned c, Out& out) {  // \xHH or \uHHHH
  if (kind == 'x') {
    const char e[4] = {'\\', 'x', Hex[(c >> 4) & 15], Hex[c & 15]};
    out.append(e, 4);
  } else {
    const char e[6] = {'\\', 'u', Hex[(c >> 12) & 15], Hex[(c >> 8) & 15], Hex[(c >> 4) & 15], Hex[c & 15]};
    out.append(e, 6);
  }
}

// The characters that change the direction of what follows them on a terminal line (the
// bidirectional controls) or end a line there (the line and paragraph separators).
bool ReordersOrBreaksALine(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

// Of those, what an entry's text gets escaped: all but the marks U+200E and U+200F, which belong
// to Hebrew and Arabic texts. Only a UTF-8 log holds the others.
bool EscapedInEntries(char32_t c) { return ReordersOrBreaksALine(c) && c != 0x200E && c != 0x200F; }

// The backslash escapes that TSV and JSON share; false for any other byte.
template <typename Out>
bool AppendBackslashEscape(unsigned char c, Out& out) {
  switch (c) {
    case '\\': out += "\\\\"sv; return true;
    case '\t': out += "\\t"sv; return true;
    case '\n': out += "\\n"sv; return true;
    case '\r': out += "\\r"sv; return true;
    default: return false;
  }
}

// What each format writes for the characters that it does not copy. Ascii gets an ASCII byte that
// is not plain, C1 a C1 control, Invalid a byte of a file name that is not part of UTF-8, Bidi a
// character of a file name or message that would reorder or break a terminal line.
struct Tsv {
  static constexpr PlainTable Plain = MakePlain("\\");
  static constexpr bool DoublesBackslash = true;
  template <typename Out>
  static void Ascii(unsigned char c, Out& out) {
    if (AppendBackslashEscape(c, out)) return;
    if (c == 0) {
      out += "\\0"sv;
    } else {
      AppendHexEscape('x', c, out);
    }
  }
  template <typename Out>
  static void C1(char32_t c, Out& out) {
    AppendHexEscape('u', static_cast<unsigned>(c), out);
  }
  template <typename Out>
  static void Invalid(unsigned char b, Out& out) {
    AppendHexEscape('x', b, out);
  }
  template <typename Out>
  static void Bidi(char32_t c, const unsigned char*, std::size_t, Out& out) {
    AppendHexEscape('u', static_cast<unsigned>(c), out);
  }
};

struct Csv {
  static constexpr PlainTable Plain = MakePlain("\"");
  static constexpr bool DoublesBackslash = false;
  template <typename Out>
  static void Ascii(unsigned char c, Out& out) {
    if (c == '"') {
      out += "\"\"";
    } else {
      out += ControlMarkUtf8(c);
    }
  }
  template <typename Out>
  static void C1(char32_t c, Out& out) {
    out += ControlMarkUtf8(c);
  }
  template <typename Out>
  static void Invalid(unsigned char, Out& out) {
    out += Replacement;
  }
  // CSV has no escape: cells are copied as they are.
  template <typename Out>
  static void Bidi(char32_t, const unsigned char* p, std::size_t len, Out& out) {
    out.append(reinterpret_cast<const char*>(p), len);
  }
};

struct Json {
  static constexpr PlainTable Plain = MakePlain("\"\\");
  static constexpr bool DoublesBackslash = true;
  template <typename Out>
  static void Ascii(unsigned char c, Out& out) {
    if (c == '"') {
      out += "\\\""sv;
    } else if (!AppendBackslashEscape(c, out)) {
      AppendHexEscape('u', c, out);
    }
  }
  template <typename Out>
  static void C1(char32_t c, Out& out) {
    AppendHexEscape('u', static_cast<unsigned>(c), out);
  }
  template <typename Out>
  static void Invalid(unsigned char, Out& out) {
    out += Replacement;
  }
  template <typename Out>
  static void Bidi(char32_t c, const unsigned char*, std::size_t, Out& out) {
    AppendHexEscape('u', static_cast<unsigned>(c), out);
  }
};

// Text in a code page whose characters may take more than one byte (a double-byte page, UTF-8):
// decoded as a whole, then each character written as the single-byte pages' are.
template <typename Format>
void AppendDecoded(std::string_view text, const CodePage& page, std::string& out) {
  thread_local std::u16string units;
  units.clear();
  page.AppendUtf16(text, units);
  std::size_t i = 0;
  while (i < units.size()) {
    const char16_t u = units[i];
    if (u < 0x80) {
      if (Format::Plain[u]) {
        out.push_back(static_cast<char>(u));
      } else {
        Format::Ascii(static_cast<unsigned char>(u), out);
      }
      ++i;
    } else if (IsControlCharacter(u)) {
      Format::C1(u, out);
      ++i;
    } else if (EscapedInEntries(u)) {
      char bytes[3];
      Format::Bidi(u, reinterpret_cast<const unsigned char*>(bytes), EncodeUtf8(u, bytes), out);
      ++i;
    } else {
      const std::size_t run = i;  // characters written as they are, surrogate pairs whole
      while (i < units.size() && units[i] >= 0x80 && !IsControlCharacter(units[i]) &&
             !EscapedInEntries(units[i])) {
        ++i;
      }
      AppendUtf16AsUtf8(std::u16string_view(units).substr(run, i - run), out);
    }
  }
}

// Appends text in one pass: runs of plain ASCII in bulk, everything else one character at a time.
// Text in a code page (page) is decoded to UTF-8; UTF-8 text (page null) is checked and copied.
// Out: a std::string, or a FixedLine for UTF-8 text.
template <typename Format, typename Out>
void AppendText(std::string_view text, const CodePage* page, Out& out) {
  constexpr bool decodes = std::is_same_v<Out, std::string>;
  if constexpr (decodes) {
    if (page != nullptr && !page->SingleByte()) {
      AppendDecoded<Format>(text, *page, out);
      return;
    }
  }
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    const auto* run = p;
    while (p < end && Format::Plain[*p]) ++p;
    if constexpr (Format::DoublesBackslash) {
      // A backslash (every part of a path) goes out with its run, and then once more.
      if (p < end && *p == '\\') {
        ++p;
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        out.push_back('\\');
        continue;
      }
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p == end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      Format::Ascii(c, out);
      ++p;
    } else if (page != nullptr) {
      if constexpr (decodes) {
        // A run of the page's characters beyond ASCII (umlauts, a word of another script) is
        // decoded in one call; a C1 control alone.
        const auto* chars = p;
        while (p < end && *p >= 0x80 && !IsControlCharacter(page->Unicode(*p))) ++p;
        if (p != chars) {
          page->AppendUtf8(std::string_view(reinterpret_cast<const char*>(chars), static_cast<std::size_t>(p - chars)),
                           out);
        } else {
          Format::C1(page->Unicode(c), out);
          ++p;
        }
      } else {
        ++p;
      }
    } else if (const std::size_t len = Utf8SequenceLength(p, end); len == 0) {
      Format::Invalid(c, out);
      ++p;
    } else {
      const char32_t u = DecodeUtf8Sequence(p, len);
      if (u >= 0x80 && u <= 0x9F) {
        Format::C1(u, out);
      } else if (ReordersOrBreaksALine(u)) {
        Format::Bidi(u, p, len, out);
      } else {
        out.append(reinterpret_cast<const char*>(p), len);
      }
      p += len;
    }
  }
}

// A cell of CSV (separator ',') or of the Excel form (';'): quoted where it holds the separator or
// a quote. In the Excel form a cell that Excel would take for a formula (one that begins with =, +,
// - or @) gets a leading apostrophe, so that no text of a log runs as a formula on a double-click.
void AppendSpreadsheetCell(std::string_view text, const CodePage* page, char separator, std::string& out) {
  const char special[] = {separator, '"', '\0'};
  const bool quote = text.find_first_of(special) != std::string_view::npos;
  if (quote) out.push_back('"');
  if (separator == ';' && !text.empty() &&
      std::string_view("=+-@").find(text.front()) != std::string_view::npos) {
    out.push_back('\'');
  }
  AppendText<Csv>(text, page, out);
  if (quote) out.push_back('"');
}

}  // namespace

// The list's columns in a CSV header line, separated by sep.
#define CsvColumns(sep) TVL_COLUMN_ACTION sep TVL_COLUMN_DATA1 sep TVL_COLUMN_DATA2 "\r\n"

std::string_view HeaderLine(DumpFormat format, bool withFileColumn) {
  switch (format) {
    case DumpFormat::Csv:
      return withFileColumn ? "Datei," CsvColumns(",") : CsvColumns(",");
    case DumpFormat::Excel:
      return withFileColumn ? "\xEF\xBB\xBF" "Datei;" CsvColumns(";") : "\xEF\xBB\xBF" CsvColumns(";");
    case DumpFormat::Tsv:
    case DumpFormat::Json: break;
  }
  return {};
}

void AppendTsvEscapedUtf8(std::string_view utf8, std::string& out) { AppendText<Tsv>(utf8, nullptr, out); }
void AppendTsvEscapedUtf8(std::string_view utf8, FixedLine& out) { AppendText<Tsv>(utf8, nullptr, out); }

void AppendJsonEscapedUtf8(std::string_view utf8, std::string& out) { AppendText<Json>(utf8, nullptr, out); }
void AppendJsonEscapedUtf8(std::string_view utf8, FixedLine& out) { AppendText<Json>(utf8, nullptr, out); }

void FixedLine::append(const char* p, std::size_t n) {
  while (n > 0) {
    if (size_ == buffer_.size()) {
      // A line longer than the buffer: what is made of it so far goes out first.
      if (!out_.Write(std::string_view(buffer_.data(), size_))) failed_ = true;
      size_ = 0;
    }
    const std::size_t k = std::min(n, buffer_.size() - size_);
    std::memcpy(buffer_.data() + size_, p, k);
    size_ += k;
    p += k;
    n -= k;
  }
}

bool FixedLine::Finish() {
  if (!out_.Write(std::string_view(buffer_.data(), size_))) failed_ = true;
  size_ = 0;
  return !failed_;
}

bool LineOutput::Write(std::string_view lines) {
  const std::size_t whole = stream_->WholeWriteSize();
  while (!Failed() && !lines.empty()) {
    std::size_t n = lines.size();
    if (n > whole) {
      // As many whole lines as fit; a line longer than that goes alone, in one write.
      n = lines.rfind('\n', whole - 1);
      if (n == std::string_view::npos) n = lines.find('\n');
      n = n == std::string_view::npos ? lines.size() : n + 1;
    }
    const StreamError error = stream_->Write(lines.substr(0, n));
    if (error.failed) {
      error_ = error;
      failed_.store(true, std::memory_order_release);
    }
    lines.remove_prefix(n);
  }
  return !Failed();
}

RowWriter::RowWriter(DumpFormat format, bool withFileColumn, const CodePage& entryPage, LineOutput* out,
                     std::function<bool()> mayWrite)
    : format_(format),
      withFileColumn_(withFileColumn),
      entryPage_(entryPage),
      out_(out),
      mayWrite_(std::move(mayWrite)) {
  buffer_.reserve(FlushAt * 2);
}

const std::string& RowWriter::FileField(std::string_view fileName) {
  if (fileName != fileName_ || fileField_.empty()) {
    try {
      fileName_.assign(fileName);
      fileField_.clear();
      switch (format_) {
        case DumpFormat::Json: AppendText<Json>(fileName, nullptr, fileField_); break;
        case DumpFormat::Tsv: AppendText<Tsv>(fileName, nullptr, fileField_); break;
        case DumpFormat::Csv: AppendSpreadsheetCell(fileName, nullptr, ',', fileField_); break;
        case DumpFormat::Excel: AppendSpreadsheetCell(fileName, nullptr, ';', fileField_); break;
      }
    } catch (...) {
      fileName_.clear();  // no field made in part is taken for the name's
      fileField_.clear();
      throw;
    }
  }
  return fileField_;
}

namespace {

template <typename T>
void AppendNumber(std::string& out, T value) {
  char num[24];
  out.append(num, std::to_chars(num, num + sizeof num, value).ptr);
}

}  // namespace

// The fields of the entry beside its texts, as the file holds them: numbers as numbers, the
// backup date in ISO 8601, whatever the regional settings.
void RowWriter::JsonFields(const TLogEntry& entry) {
  switch (entry.Kind) {
    case lkDirCreated:
    case lkFileCreated:
    case lkRegKeyCreated:
    case lkRegValueSet:
    case lkOcxRegistered: break;
    case lkInstallBegin:
    case lkInstallEnd:  // the version without the list's "Version "
      buffer_ += ",\"version\":\"";
      AppendText<Json>(Data1Text(entry), &entryPage_, buffer_);
      buffer_ += '"';
      break;
    case lkFileBackup: {
      buffer_ += ",\"fileSize\":";
      AppendNumber(buffer_, entry.FileBackup.FileSize);
      buffer_ += ",\"fileDate\":\"";
      if (AppendFileDateIso(entry.FileBackup.FileDate, buffer_)) {
        buffer_ += '"';
      } else {
        buffer_.resize(buffer_.size() - 1);
        buffer_ += "null";
      }
      break;
    }
    case lkRegBackup:
      buffer_ += ",\"regType\":";
      AppendNumber(buffer_, static_cast<std::int32_t>(entry.Number));
      buffer_ += ",\"regInteger\":";
      AppendNumber(buffer_, entry.RegBackup.RegInteger);
      buffer_ += ",\"regString\":\"";
      AppendText<Json>(RegStringText(entry), &entryPage_, buffer_);
      buffer_ += '"';
      break;
    default:  // lkVariableValue and every unrecognised kind
      buffer_ += ",\"number\":";
      AppendNumber(buffer_, entry.Number);
      break;
  }
}

void RowWriter::Row(std::string_view fileName, std::uint64_t fileIndex, int index, const TLogEntry& entry,
                    const EntryTexts& texts, bool fromFile) {
  if (Failed()) return;
  const std::size_t rowStart = buffer_.size();
  try {
    AppendRow(fileName, fileIndex, index, entry, texts, fromFile);
  } catch (...) {
    buffer_.resize(rowStart);  // a row is kept whole or not at all
    firstField_ = true;
    throw;
  }
  if (out_ != nullptr && buffer_.size() >= FlushAt && (!mayWrite_ || mayWrite_())) Flush();
}

void RowWriter::AppendRow(std::string_view fileName, std::uint64_t fileIndex, int index, const TLogEntry& entry,
                          const EntryTexts& texts, bool fromFile) {
  if (format_ == DumpFormat::Json) {
    buffer_ += R"({"file":")"sv;
    buffer_ += FileField(fileName);
    buffer_ += R"(","fileIndex":)"sv;
    AppendNumber(buffer_, fileIndex);
    buffer_ += R"(,"index":)"sv;
    AppendNumber(buffer_, index);
    buffer_ += R"(,"kind":)"sv;
    AppendNumber(buffer_, entry.Kind);
    buffer_ += fromFile ? R"(,"fromFile":true,"action":")"sv : R"(,"fromFile":false,"action":")"sv;
    AppendText<Json>(texts.ActionText, &CodePage::Windows1252(), buffer_);
    buffer_ += R"(","data1":")"sv;
    AppendText<Json>(texts.DataText1, &entryPage_, buffer_);
    buffer_ += R"(","data2":")"sv;
    AppendText<Json>(texts.DataText2, &entryPage_, buffer_);
    buffer_ += '"';
    JsonFields(entry);
    buffer_ += "}\n";
  } else {
    if (withFileColumn_) {
      firstField_ = false;
      buffer_ += FileField(fileName);
    }
    Field(texts.ActionText, &CodePage::Windows1252());
    Field(texts.DataText1, &entryPage_);
    Field(texts.DataText2, &entryPage_);
    EndLine();
  }
}

void RowWriter::Field(std::string_view text, const CodePage* page) {
  const char separator = format_ == DumpFormat::Csv ? ',' : format_ == DumpFormat::Excel ? ';' : '\t';
  if (!firstField_) buffer_.push_back(separator);
  firstField_ = false;
  if (separator == '\t') {
    AppendText<Tsv>(text, page, buffer_);
  } else {
    AppendSpreadsheetCell(text, page, separator, buffer_);
  }
}

void RowWriter::EndLine() {
  buffer_ += format_ == DumpFormat::Csv || format_ == DumpFormat::Excel ? "\r\n" : "\n";
  firstField_ = true;
}

bool RowWriter::Flush() {
  if (out_ == nullptr) return true;
  out_->Write(buffer_);
  buffer_.clear();
  return !out_->Failed();
}

void RowWriter::Reuse(std::string buffer) {
  if (buffer.capacity() <= buffer_.capacity()) return;
  buffer.assign(buffer_);
  buffer_.swap(buffer);
}

std::string RowWriter::TakeRows() {
  std::string rows;
  rows.swap(buffer_);
  return rows;
}

}  // namespace tvl
