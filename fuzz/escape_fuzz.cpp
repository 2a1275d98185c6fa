// Fuzz target: the escapes of tvldump's TSV, JSON and CSV reverse to exactly the text they carry.
// The first byte picks a code page; the rest, cut to 255 bytes, is an entry's Data1 in that page
// (the row's second cell) and, as it stands, a file name (UTF-8 as far as it is valid). Un-escaping
// the cell gives the text decoded from the page, and un-escaping the file name of TSV gives back
// its bytes; no control character reaches a row raw.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "RowWriter.h"
#include "tvl/TextPolicy.h"
#include "tvl/Utf.h"

namespace {

#define FUZZ_CHECK(cond)           \
  do {                             \
    if (!(cond)) __builtin_trap(); \
  } while (0)

constexpr int Pages[] = {1252, 874, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 932, 936, 949, 950, 65001};

const tvl::CodePage& PageOf(int number) {
  const tvl::CodePage* page = tvl::CodePage::Get(number);
  FUZZ_CHECK(page != nullptr);
  return *page;
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

unsigned HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  __builtin_trap();
}

unsigned Hex(std::string_view s, std::size_t at, std::size_t digits) {
  FUZZ_CHECK(at + digits <= s.size());
  unsigned v = 0;
  for (std::size_t k = 0; k < digits; ++k) v = v * 16 + HexValue(s[at + k]);
  return v;
}

// A TSV field back to its bytes.
std::string UnescapeTsv(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    FUZZ_CHECK(i + 1 < s.size());
    switch (s[++i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '0': out += '\0'; break;
      case 'x': out += static_cast<char>(Hex(s, i + 1, 2)); i += 2; break;
      case 'u': AppendUtf8(Hex(s, i + 1, 4), out); i += 4; break;
      default: __builtin_trap();
    }
  }
  return out;
}

// The inside of a JSON string from at to its closing quote, decoded; at ends behind the quote.
std::string UnescapeJson(std::string_view s, std::size_t& at) {
  std::string out;
  for (;;) {
    FUZZ_CHECK(at < s.size());
    const char c = s[at++];
    if (c == '"') return out;
    FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);  // RFC 8259: no raw control
    if (c != '\\') {
      out += c;
      continue;
    }
    FUZZ_CHECK(at < s.size());
    switch (s[at++]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        char32_t u = Hex(s, at, 4);
        at += 4;
        if (u >= 0xD800 && u <= 0xDBFF) {
          FUZZ_CHECK(s.substr(at, 2) == "\\u");
          const char32_t low = Hex(s, at + 2, 4);
          at += 6;
          FUZZ_CHECK(low >= 0xDC00 && low <= 0xDFFF);
          u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(u, out);
        break;
      }
      default: __builtin_trap();
    }
  }
}

// A CSV cell from at, unquoted; at ends on the separator or line end behind it.
std::string UnquoteCsv(std::string_view s, std::size_t& at) {
  std::string out;
  if (at < s.size() && s[at] == '"') {
    for (++at;; ++at) {
      FUZZ_CHECK(at < s.size());
      if (s[at] != '"') {
        out += s[at];
      } else if (at + 1 < s.size() && s[at + 1] == '"') {
        out += '"';
        ++at;
      } else {
        ++at;
        return out;
      }
    }
  }
  while (at < s.size() && s[at] != ',' && s[at] != '\r') out += s[at++];
  return out;
}

// The visible marks of a CSV cell back to the controls they stand for.
std::string Unmark(const std::u16string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0x2400 && c <= 0x241F) {
      out += static_cast<char16_t>(c - 0x2400);
    } else if (c == 0x2421) {
      out += u'\x7F';
    } else if (c == 0x27E8) {
      FUZZ_CHECK(i + 3 < text.size() && text[i + 3] == 0x27E9);
      const std::string hex = {static_cast<char>(text[i + 1]), static_cast<char>(text[i + 2])};
      out += static_cast<char16_t>(Hex(hex, 0, 2));
      i += 3;
    } else {
      out += c;
    }
  }
  return tvl::Utf16ToUtf8(out);
}

bool IsValidUtf8(std::string_view s) { return tvl::Utf16ToUtf8(tvl::Utf8ToUtf16(s)) == s; }

// No byte of a control character but the format's own separators and line ends.
bool NoRawControl(std::string_view row) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    const auto c = static_cast<unsigned char>(row[i]);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return false;
    if (c == 0xC2 && i + 1 < row.size() && static_cast<unsigned char>(row[i + 1]) < 0xA0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const tvl::CodePage& page = PageOf(Pages[data[0] % std::size(Pages)]);
  const std::string text(reinterpret_cast<const char*>(data + 1), std::min<std::size_t>(size - 1, 255));
  tvl::TLogEntry entry{};
  entry.Kind = tvl::lkDirCreated;
  entry.Data1[0] = static_cast<std::uint8_t>(text.size());
  std::memcpy(entry.Data1 + 1, text.data(), text.size());
  tvl::EntryTexts texts;
  texts.ActionText = "Verzeichnis erstellt";
  texts.DataText1 = text;
  const std::string decoded = tvl::Utf16ToUtf8(page.ToUtf16(text));

  for (const tvl::DumpFormat format : {tvl::DumpFormat::Tsv, tvl::DumpFormat::Json, tvl::DumpFormat::Csv}) {
    tvl::RowWriter writer(format, format != tvl::DumpFormat::Json, page, nullptr);
    writer.Row(text, 0, 0, entry, texts, true);
    const std::string row = writer.TakeRows();
    FUZZ_CHECK(NoRawControl(row));
    if (format == tvl::DumpFormat::Tsv) {
      FUZZ_CHECK(row.size() >= 2 && row.back() == '\n');
      const std::size_t a = row.find('\t'), b = row.find('\t', a + 1), c = row.find('\t', b + 1);
      FUZZ_CHECK(c != std::string::npos && row.find('\t', c + 1) == std::string::npos);
      FUZZ_CHECK(UnescapeTsv(std::string_view(row).substr(0, a)) == text);  // the file name's bytes
      FUZZ_CHECK(UnescapeTsv(std::string_view(row).substr(b + 1, c - b - 1)) == decoded);
    } else if (format == tvl::DumpFormat::Json) {
      std::size_t at = row.find("{\"file\":\"");
      FUZZ_CHECK(at == 0);
      at += 9;
      const std::string name = UnescapeJson(row, at);
      if (IsValidUtf8(text)) FUZZ_CHECK(name == text);
      at = row.find("\"data1\":\"", at);
      FUZZ_CHECK(at != std::string::npos);
      at += 9;
      FUZZ_CHECK(UnescapeJson(row, at) == decoded);
    } else {
      std::size_t at = 0;
      (void)UnquoteCsv(row, at);  // the file name: a name may hold a mark's character itself
      FUZZ_CHECK(row[at++] == ',');
      FUZZ_CHECK(UnquoteCsv(row, at) == "Verzeichnis erstellt");
      FUZZ_CHECK(row[at++] == ',');
      // A text of a code page holds no mark, so every mark of the cell stands for a control.
      FUZZ_CHECK(Unmark(tvl::Utf8ToUtf16(UnquoteCsv(row, at))) == decoded);
      FUZZ_CHECK(row.substr(at) == ",\r\n");
    }
  }
  return 0;
}
