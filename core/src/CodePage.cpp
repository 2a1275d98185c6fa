/*
 * Decodes 8-bit text of a Windows code page to UTF-16 and UTF-8, finds the byte of a character,
 * and picks the code page that goes with a POSIX locale name. A single-byte page holds a table of
 * 256 code units, filled from the built-in Windows-1252 or from the system's decoder one byte at a
 * time; after that its texts are decoded by lookup alone. Any other page has no usable table: its
 * texts go whole to DecodeCodePage at each call, and its UTF-8 is made by way of UTF-16.
 */
#include "tvl/CodePage.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "tvl/Cp1252.h"
#include "tvl/System.h"
#include "tvl/Utf.h"

namespace tvl {
namespace {

std::array<char16_t, 256> Windows1252Table() {
  std::array<char16_t, 256> t{};
  for (std::size_t b = 0; b < t.size(); ++b) t[b] = Cp1252ToUnicode(static_cast<unsigned char>(b));
  return t;
}

// One table unit is a whole character here, so three bytes are the most it takes; units are not
// joined into surrogate pairs. U+20AC becomes E2 82 AC.
void AppendUnitAsUtf8(char16_t u, std::string& out) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    const char two[2] = {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))};
    out.append(two, 2);
  } else {
    const char three[3] = {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (u & 0x3F))};
    out.append(three, 3);
  }
}

}  // namespace

const CodePage& CodePage::Windows1252() {
  // Made at the first call, so other static objects may use it while they are being initialized.
  static const CodePage page(1252, true, Windows1252Table());
  return page;
}

std::optional<CodePage> CodePage::FromSystem(int number) {
  if (!CodePageIsSingleByte(number)) {
    std::u16string probe;
    // Decoding one letter shows whether the system knows the page. AppendUtf16 ignores the
    // decoder's result later and relies on this check.
    if (!DecodeCodePage(number, "A", probe)) return std::nullopt;
    return CodePage(number, false, {});
  }
  std::array<char16_t, 256> table{};
  std::u16string unit;
  for (std::size_t b = 0; b < table.size(); ++b) {
    unit.clear();
    const char byte = static_cast<char>(static_cast<unsigned char>(b));
    // One byte that fails, or gives more or less than one unit, rejects the whole page: Decode
    // writes exactly one unit for each byte.
    if (!DecodeCodePage(number, std::string_view(&byte, 1), unit) || unit.size() != 1) return std::nullopt;
    table[b] = unit[0];
  }
  return CodePage(number, true, table);
}

void CodePage::Decode(std::string_view text, char16_t* out) const {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Eight bytes at a time: a block without a byte from 0x80 up widens as it is (ASCII is the same
  // in every Windows code page).
  for (; i + 8 <= n; i += 8) {
    std::uint64_t block;
    // Copying avoids an unaligned read. The byte order does not matter, as the mask tests the top
    // bit of each of the eight bytes alike.
    std::memcpy(&block, in + i, sizeof block);
    if ((block & 0x8080808080808080ULL) == 0) {
      for (std::size_t k = 0; k < 8; ++k) out[i + k] = in[i + k];
    } else {
      for (std::size_t k = 0; k < 8; ++k) out[i + k] = table_[in[i + k]];
    }
  }
  for (; i < n; ++i) out[i] = table_[in[i]];
}

void CodePage::AppendUtf16(std::string_view text, std::u16string& out) const {
  if (!singleByte_) {
    (void)DecodeCodePage(number_, text, out);  // the code page was decodable when it was made
    return;
  }
  const std::size_t at = out.size();
  // Grown first, so that Decode can write in place behind what out already holds.
  out.resize(at + text.size());
  Decode(text, out.data() + at);
}

std::u16string CodePage::ToUtf16(std::string_view text) const {
  std::u16string out;
  AppendUtf16(text, out);
  return out;
}

void CodePage::AppendUtf8(std::string_view text, std::string& out) const {
  if (!singleByte_) {
    out += Utf16ToUtf8(ToUtf16(text));
    return;
  }
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* run = p;  // ASCII runs are copied as they are
    while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
    out.append(run, p);
    if (p == end) break;
    AppendUnitAsUtf8(table_[static_cast<unsigned char>(*p++)], out);
  }
}

std::optional<char> CodePage::Encode(char32_t c) const {
  // Without a table there is nothing to search, so even ASCII gives nothing for such a page.
  if (!singleByte_) return std::nullopt;
  for (std::size_t b = 0; b < table_.size(); ++b) {
    // The lowest byte wins if two decode to the same character. A character above U+FFFF matches
    // no table unit.
    if (table_[b] == c) return static_cast<char>(static_cast<unsigned char>(b));
  }
  return std::nullopt;
}

bool IsWindowsAnsiCodePage(int number) {
  return std::find(SingleByteCodePages.begin(), SingleByteCodePages.end(), number) !=
             SingleByteCodePages.end() ||
         std::find(DoubleByteCodePages.begin(), DoubleByteCodePages.end(), number) !=
             DoubleByteCodePages.end();
}

namespace {

// The ANSI code page of Windows for each language whose page is not 1252. A territory or a script
// ("latin", "cyrillic" as a locale's modifier) picks a page of its own where Windows does.
struct LanguagePage {
  std::string_view language;
  std::string_view territoryOrScript;  // empty: every other
  int codePage;
};
// The first matching row counts, so a row with a territory or script must stand before its
// language's general row: zh_TW finds 950, while zh_CN passes on to 936.
constexpr LanguagePage LanguagePages[] = {
    {"th", "", 874},  {"ja", "", 932},       {"zh", "TW", 950}, {"zh", "HK", 950}, {"zh", "MO", 950},
    {"zh", "", 936},  {"ko", "", 949},       {"pl", "", 1250},  {"cs", "", 1250},  {"sk", "", 1250},
    {"hu", "", 1250}, {"hr", "", 1250},      {"sl", "", 1250},  {"ro", "", 1250},  {"sq", "", 1250},
    {"bs", "", 1250}, {"sr", "latin", 1250}, {"sr", "", 1251},  {"ru", "", 1251},  {"uk", "", 1251},
    {"be", "", 1251}, {"bg", "", 1251},      {"mk", "", 1251},  {"kk", "", 1251},  {"ky", "", 1251},
    {"mn", "", 1251}, {"tt", "", 1251},      {"ba", "", 1251},  {"tg", "", 1251},  {"uz", "cyrillic", 1251},
    {"el", "", 1253}, {"tr", "", 1254},      {"az", "", 1254},  {"uz", "", 1254},  {"he", "", 1255},
    {"ar", "", 1256}, {"fa", "", 1256},      {"ur", "", 1256},  {"ug", "", 1256},  {"ckb", "", 1256},
    {"lt", "", 1257}, {"lv", "", 1257},      {"et", "", 1257},  {"vi", "", 1258},
};

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: tolower is undefined for a negative char.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

int AnsiCodePageOfLocale(std::string_view locale) {
  // Without a delimiter the search gives npos, the largest value, and the minimum is then the
  // whole name. "sr_RS.UTF-8@latin" splits into sr, RS and latin, which gives 1250; "sr_RS" gives
  // 1251.
  const std::size_t languageEnd = std::min(locale.find_first_of("_.@"), locale.size());
  const std::string_view language = locale.substr(0, languageEnd);
  std::string_view territory, modifier;
  if (languageEnd < locale.size() && locale[languageEnd] == '_') {
    const std::string_view rest = locale.substr(languageEnd + 1);
    territory = rest.substr(0, std::min(rest.find_first_of(".@"), rest.size()));
  }
  if (const std::size_t at = locale.find('@'); at != std::string_view::npos) modifier = locale.substr(at + 1);
  for (const LanguagePage& page : LanguagePages) {
    if (!SameLetters(page.language, language)) continue;
    if (page.territoryOrScript.empty() || SameLetters(page.territoryOrScript, territory) ||
        SameLetters(page.territoryOrScript, modifier)) {
      return page.codePage;
    }
  }
  return 1252;
}

char TimeSeparatorIn(const CodePage& codePage, char cp1252Separator) {
  const char16_t c = Cp1252ToUnicode(static_cast<unsigned char>(cp1252Separator));
  if (c < 0x80) return cp1252Separator;  // ASCII is the same in every Windows code page
  // A separator such as B7 goes by its character, U+00B7, to the byte this page has for it. A page
  // that is not single-byte gives ':' here.
  return codePage.Encode(c).value_or(':');
}

}  // namespace tvl
