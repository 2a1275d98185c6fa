#include "RowWriter.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "tvl/Cp1252.h"

namespace tvl {
namespace {

constexpr std::size_t FlushAt = 1 << 16;

void AppendTsvEscaped(std::string_view utf8, std::string& out) {
  for (const char c : utf8) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default: out.push_back(c);
    }
  }
}

void AppendCsvField(std::string_view utf8, std::string& out) {
  if (utf8.find_first_of(std::string_view(",\"\r\n\0", 5)) == std::string_view::npos) {
    out.append(utf8);
    return;
  }
  out.push_back('"');
  for (const char c : utf8) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

// A JSON string of UTF-8 text; invalid UTF-8 (possible in a file name) becomes U+FFFD.
void AppendJsonString(std::string_view utf8, std::string& out) {
  static constexpr char Hex[] = "0123456789abcdef";
  out.push_back('"');
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out.push_back(Hex[c >> 4]);
            out.push_back(Hex[c & 15]);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    // Length of a well-formed UTF-8 sequence starting here, or 0.
    std::size_t len = 0;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) len = 3;
    else if (c >= 0xF0 && c <= 0xF4) len = 4;
    bool ok = len > 0 && i + len <= utf8.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
    if (ok && len >= 3) {
      const auto c1 = static_cast<unsigned char>(utf8[i + 1]);
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) ok = false;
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
    AppendJsonString(fileName, buffer_);
    buffer_ += ",\"index\":";
    char num[16];
    buffer_.append(num, std::to_chars(num, num + sizeof num, index).ptr);
    buffer_ += ",\"kind\":";
    buffer_.append(num, std::to_chars(num, num + sizeof num, kind).ptr);
    const std::pair<const char*, const std::string*> fields[] = {
        {",\"action\":", &texts.ActionText}, {",\"data1\":", &texts.DataText1}, {",\"data2\":", &texts.DataText2}};
    for (const auto& [key, text] : fields) {
      buffer_ += key;
      scratch_.clear();
      AppendCp1252AsUtf8(*text, scratch_);
      AppendJsonString(scratch_, buffer_);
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

void RowWriter::Field(std::string_view cp1252Text) {
  scratch_.clear();
  AppendCp1252AsUtf8(cp1252Text, scratch_);
  RawField(scratch_);
}

void RowWriter::RawField(std::string_view utf8Text) {
  Separator();
  if (format_ == DumpFormat::Csv) {
    AppendCsvField(utf8Text, buffer_);
  } else {
    AppendTsvEscaped(utf8Text, buffer_);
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
