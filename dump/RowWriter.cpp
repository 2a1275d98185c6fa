#include "RowWriter.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>

#include "tvl/Cp1252.h"

namespace tvl {
namespace {

constexpr std::size_t FlushAt = 1 << 16;

// How a format treats each byte of a text: copied, decoded from Windows-1252 (0x80 and up), or
// escaped.
enum ByteClass : std::uint8_t { Copy, High, Escape };
using ByteTable = std::array<ByteClass, 256>;

constexpr ByteTable MakeTable(std::string_view escaped, bool controls) {
  ByteTable t{};
  for (int b = 0; b < 256; ++b) {
    t[static_cast<std::size_t>(b)] = b >= 0x80 ? High : (controls && (b < 0x20 || b == 0x7F)) ? Escape : Copy;
  }
  for (const char c : escaped) t[static_cast<unsigned char>(c)] = Escape;
  return t;
}

constexpr ByteTable TsvTable = MakeTable(std::string_view("\\\t\n\r\0", 5), false);
constexpr ByteTable CsvTable = MakeTable("\"", false);
constexpr ByteTable JsonTable = MakeTable("\"\\", true);

// The backslash escapes that TSV and JSON share; false for any other byte.
bool AppendBackslashEscape(unsigned char c, std::string& out) {
  switch (c) {
    case '\\': out += "\\\\"; return true;
    case '\t': out += "\\t"; return true;
    case '\n': out += "\\n"; return true;
    case '\r': out += "\\r"; return true;
    default: return false;
  }
}

void EscapeTsv(unsigned char c, std::string& out) {
  if (!AppendBackslashEscape(c, out)) out += "\\0";  // the only other special byte is NUL
}

void EscapeCsv(unsigned char, std::string& out) { out += "\"\""; }

void EscapeJson(unsigned char c, std::string& out) {
  static constexpr char Hex[] = "0123456789abcdef";
  if (c == '"') {
    out += "\\\"";
  } else if (!AppendBackslashEscape(c, out)) {
    const char u[6] = {'\\', 'u', '0', '0', Hex[c >> 4], Hex[c & 15]};
    out.append(u, 6);
  }
}

// Appends text in one pass: runs of plain bytes in bulk, bytes from 0x80 decoded from
// Windows-1252 to UTF-8 (or copied when decode is false), the format's special bytes escaped.
template <typename EscapeFn>
void AppendText(std::string_view text, bool decode, const ByteTable& table, EscapeFn escape,
                std::string& out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* run = p;
    while (p < end && table[static_cast<unsigned char>(*p)] == Copy) ++p;
    if (!decode) {
      while (p < end && table[static_cast<unsigned char>(*p)] != Escape) ++p;
    }
    out.append(run, p);
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p++);
    if (table[c] == Escape) {
      escape(c, out);
    } else {
      AppendCp1252AsUtf8(std::string_view(p - 1, 1), out);
    }
  }
}

bool CsvNeedsQuotes(std::string_view text) {
  return text.find_first_of(std::string_view(",\"\r\n\0", 5)) != std::string_view::npos;
}

void AppendCsv(std::string_view text, bool decode, std::string& out) {
  const bool quote = CsvNeedsQuotes(text);
  if (quote) out.push_back('"');
  AppendText(text, decode, CsvTable, EscapeCsv, out);
  if (quote) out.push_back('"');
}

// A JSON string of UTF-8 text; invalid UTF-8 (possible in a file name) becomes U+FFFD.
void AppendJsonUtf8(std::string_view utf8, std::string& out) {
  out.push_back('"');
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      if (JsonTable[c] == Escape) {
        EscapeJson(c, out);
      } else {
        out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    // Length of a well-formed UTF-8 sequence starting here, or 0.
    std::size_t len = 0;
    if (c >= 0xC2 && c <= 0xDF)
      len = 2;
    else if (c >= 0xE0 && c <= 0xEF)
      len = 3;
    else if (c >= 0xF0 && c <= 0xF4)
      len = 4;
    bool ok = len > 0 && i + len <= utf8.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
    if (ok && len >= 3) {
      const auto c1 = static_cast<unsigned char>(utf8[i + 1]);
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
          (c == 0xF4 && c1 >= 0x90))
        ok = false;
    }
    if (ok) {
      out.append(utf8.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  out.push_back('"');
}

}  // namespace

RowWriter::RowWriter(int fd, DumpFormat format, bool withFileColumn)
    : fd_(fd), format_(format), withFileColumn_(withFileColumn) {
  buffer_.reserve(FlushAt * 2);
}

void RowWriter::Header() {
  if (format_ != DumpFormat::Csv) return;
  if (withFileColumn_) RawField("Datei");
  RawField("Aktion");
  RawField("Daten (1)");
  RawField("Daten (2)");
  EndLine();
}

void RowWriter::Row(std::string_view fileName, int index, std::int32_t kind, const EntryTexts& texts) {
  if (failed_) return;
  if (format_ == DumpFormat::Json) {
    buffer_ += "{\"file\":";
    AppendJsonUtf8(fileName, buffer_);
    buffer_ += ",\"index\":";
    char num[16];
    buffer_.append(num, std::to_chars(num, num + sizeof num, index).ptr);
    buffer_ += ",\"kind\":";
    buffer_.append(num, std::to_chars(num, num + sizeof num, kind).ptr);
    const std::pair<const char*, const std::string*> fields[] = {{",\"action\":", &texts.ActionText},
                                                                 {",\"data1\":", &texts.DataText1},
                                                                 {",\"data2\":", &texts.DataText2}};
    for (const auto& [key, text] : fields) {
      buffer_ += key;
      buffer_.push_back('"');
      AppendText(*text, true, JsonTable, EscapeJson, buffer_);
      buffer_.push_back('"');
    }
    buffer_ += "}\n";
  } else {
    if (withFileColumn_) RawField(fileName);
    Field(texts.ActionText);
    Field(texts.DataText1);
    Field(texts.DataText2);
    EndLine();
  }
  MaybeFlush();
}

void RowWriter::Field(std::string_view cp1252Text) { Text(cp1252Text, true); }

void RowWriter::RawField(std::string_view utf8Text) { Text(utf8Text, false); }

void RowWriter::Text(std::string_view text, bool decode) {
  Separator();
  if (format_ == DumpFormat::Csv) {
    AppendCsv(text, decode, buffer_);
  } else {
    AppendText(text, decode, TsvTable, EscapeTsv, buffer_);
  }
}

void RowWriter::Separator() {
  if (!firstField_) buffer_.push_back(format_ == DumpFormat::Csv ? ',' : '\t');
  firstField_ = false;
}

void RowWriter::EndLine() {
  buffer_ += format_ == DumpFormat::Csv ? "\r\n" : "\n";
  firstField_ = true;
}

void RowWriter::MaybeFlush() {
  if (buffer_.size() >= FlushAt) Flush();
}

bool RowWriter::Flush() {
  std::size_t done = 0;
  while (!failed_ && done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      error_ = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return !failed_;
}

}  // namespace tvl
