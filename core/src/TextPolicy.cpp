/*
 * Decodes text of Windows code pages to UTF-16 or UTF-8 and chooses the page and the time
 * separator byte to use. ChooseTextPolicy takes the page asked for, else the system's, else one
 * derived from the locale's name. CodePage::Get builds a page on first use by asking the system's
 * decoder for its codes, corrects the result with the tables here, and keeps it until the program
 * ends. From then on single-byte and double-byte text is decoded by table lookup alone, while
 * UTF-8 has its own conversion.
 */
#include "tvl/TextPolicy.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "tvl/System.h"
#include "tvl/Utf.h"

namespace tvl {
namespace {

// ---- What Windows gives where a system's decoder gives nothing ---------------------------------

// The bytes that a single-byte code page leaves undefined, as Windows decodes them: a byte from
// 0x80 to 0x9F is the C1 control of the same value, and these are characters of the private use
// area (one, 0xCA of 1255, a Hebrew point).
struct UndefinedByte {
  int codePage;
  unsigned char byte;
  char16_t unit;
};
constexpr UndefinedByte WindowsUndefinedBytes[] = {
    {874, 0xDB, 0xF8C1},  {874, 0xDC, 0xF8C2},  {874, 0xDD, 0xF8C3},  {874, 0xDE, 0xF8C4},
    {874, 0xFC, 0xF8C5},  {874, 0xFD, 0xF8C6},  {874, 0xFE, 0xF8C7},  {874, 0xFF, 0xF8C8},
    {1253, 0xAA, 0xF8F9}, {1253, 0xD2, 0xF8FA}, {1253, 0xFF, 0xF8FB}, {1255, 0xCA, 0x05BA},
    {1255, 0xD9, 0xF88D}, {1255, 0xDA, 0xF88E}, {1255, 0xDB, 0xF88F}, {1255, 0xDC, 0xF890},
    {1255, 0xDD, 0xF891}, {1255, 0xDE, 0xF892}, {1255, 0xDF, 0xF893}, {1255, 0xFB, 0xF894},
    {1255, 0xFC, 0xF895}, {1255, 0xFF, 0xF896}, {1257, 0xA1, 0xF8FC}, {1257, 0xA5, 0xF8FD},
};

std::optional<char16_t> WindowsUndefinedByte(int codePage, unsigned char byte) {
  // This holds for every page number, so the table lists no byte of this range.
  if (byte >= 0x80 && byte <= 0x9F) return byte;
  for (const UndefinedByte& u : WindowsUndefinedBytes) {
    if (u.codePage == codePage && u.byte == byte) return u.unit;
  }
  return std::nullopt;
}

// The codes of the double-byte code pages that Windows alone defines (iconv has none for them): a
// single byte (0x00XX) or a range of pairs of one lead byte (lead, trail) that map to consecutive
// characters, mostly of the private use area that Windows keeps for characters a user defines.
// Made by scripts/windows-only-codes/run.sh from every byte and pair as both decode them.
struct WindowsOnlyCodes {
  int codePage;
  std::uint16_t first, last;
  char16_t firstUnit;
};
// Ranges break where the trail bytes have a gap, though the characters may run on: 0xA140 to
// 0xA17E of 936 are 63 codes from 0xE4C6, and 0xE4C6 + 63 = 0xE505 is where 0xA180 goes on. One
// range across the gap would shift everything behind it.
constexpr WindowsOnlyCodes WindowsOnlyDoubleByteCodes[] = {
    {932, 0x0080, 0x0080, 0x0080}, {932, 0x00A0, 0x00A0, 0xF8F0}, {932, 0x00FD, 0x00FF, 0xF8F1},
    {936, 0x00FF, 0x00FF, 0xF8F5}, {936, 0xA140, 0xA17E, 0xE4C6}, {936, 0xA180, 0xA1A0, 0xE505},
    {936, 0xA240, 0xA27E, 0xE526}, {936, 0xA280, 0xA2A0, 0xE565}, {936, 0xA2AB, 0xA2B0, 0xE766},
    {936, 0xA2E3, 0xA2E4, 0xE76C}, {936, 0xA2EF, 0xA2F0, 0xE76E}, {936, 0xA2FD, 0xA2FE, 0xE770},
    {936, 0xA340, 0xA37E, 0xE586}, {936, 0xA380, 0xA3A0, 0xE5C5}, {936, 0xA440, 0xA47E, 0xE5E6},
    {936, 0xA480, 0xA4A0, 0xE625}, {936, 0xA4F4, 0xA4FE, 0xE772}, {936, 0xA540, 0xA57E, 0xE646},
    {936, 0xA580, 0xA5A0, 0xE685}, {936, 0xA5F7, 0xA5FE, 0xE77D}, {936, 0xA640, 0xA67E, 0xE6A6},
    {936, 0xA680, 0xA6A0, 0xE6E5}, {936, 0xA6B9, 0xA6C0, 0xE785}, {936, 0xA6D9, 0xA6DF, 0xE78D},
    {936, 0xA6EC, 0xA6ED, 0xE794}, {936, 0xA6F3, 0xA6F3, 0xE796}, {936, 0xA6F6, 0xA6FE, 0xE797},
    {936, 0xA740, 0xA77E, 0xE706}, {936, 0xA780, 0xA7A0, 0xE745}, {936, 0xA7C2, 0xA7D0, 0xE7A0},
    {936, 0xA7F2, 0xA7FE, 0xE7AF}, {936, 0xA896, 0xA8A0, 0xE7BC}, {936, 0xA8BC, 0xA8BC, 0xE7C7},
    {936, 0xA8BF, 0xA8BF, 0xE7C8}, {936, 0xA8C1, 0xA8C4, 0xE7C9}, {936, 0xA8EA, 0xA8FE, 0xE7CD},
    {936, 0xA958, 0xA958, 0xE7E2}, {936, 0xA95B, 0xA95B, 0xE7E3}, {936, 0xA95D, 0xA95F, 0xE7E4},
    {936, 0xA989, 0xA995, 0xE7E7}, {936, 0xA997, 0xA9A3, 0xE7F4}, {936, 0xA9F0, 0xA9FE, 0xE801},
    {936, 0xAAA1, 0xAAFE, 0xE000}, {936, 0xABA1, 0xABFE, 0xE05E}, {936, 0xACA1, 0xACFE, 0xE0BC},
    {936, 0xADA1, 0xADFE, 0xE11A}, {936, 0xAEA1, 0xAEFE, 0xE178}, {936, 0xAFA1, 0xAFFE, 0xE1D6},
    {936, 0xD7FA, 0xD7FE, 0xE810}, {936, 0xF8A1, 0xF8FE, 0xE234}, {936, 0xF9A1, 0xF9FE, 0xE292},
    {936, 0xFAA1, 0xFAFE, 0xE2F0}, {936, 0xFBA1, 0xFBFE, 0xE34E}, {936, 0xFCA1, 0xFCFE, 0xE3AC},
    {936, 0xFDA1, 0xFDFE, 0xE40A}, {936, 0xFE50, 0xFE7E, 0xE815}, {936, 0xFE80, 0xFEA0, 0xE844},
    {936, 0xFEA1, 0xFEFE, 0xE468}, {949, 0x0080, 0x0080, 0x0080}, {949, 0x00FF, 0x00FF, 0xF8F7},
    {949, 0xC9A1, 0xC9FE, 0xE000}, {949, 0xFEA1, 0xFEFE, 0xE05E}, {950, 0x00FF, 0x00FF, 0xF8F8},
    {950, 0x8140, 0x817E, 0xEEB8}, {950, 0x81A1, 0x81FE, 0xEEF7}, {950, 0x8240, 0x827E, 0xEF55},
    {950, 0x82A1, 0x82FE, 0xEF94}, {950, 0x8340, 0x837E, 0xEFF2}, {950, 0x83A1, 0x83FE, 0xF031},
    {950, 0x8440, 0x847E, 0xF08F}, {950, 0x84A1, 0x84FE, 0xF0CE}, {950, 0x8540, 0x857E, 0xF12C},
    {950, 0x85A1, 0x85FE, 0xF16B}, {950, 0x8640, 0x867E, 0xF1C9}, {950, 0x86A1, 0x86FE, 0xF208},
    {950, 0x8740, 0x877E, 0xF266}, {950, 0x87A1, 0x87FE, 0xF2A5}, {950, 0x8840, 0x887E, 0xF303},
    {950, 0x88A1, 0x88FE, 0xF342}, {950, 0x8940, 0x897E, 0xF3A0}, {950, 0x89A1, 0x89FE, 0xF3DF},
    {950, 0x8A40, 0x8A7E, 0xF43D}, {950, 0x8AA1, 0x8AFE, 0xF47C}, {950, 0x8B40, 0x8B7E, 0xF4DA},
    {950, 0x8BA1, 0x8BFE, 0xF519}, {950, 0x8C40, 0x8C7E, 0xF577}, {950, 0x8CA1, 0x8CFE, 0xF5B6},
    {950, 0x8D40, 0x8D7E, 0xF614}, {950, 0x8DA1, 0x8DFE, 0xF653}, {950, 0x8E40, 0x8E7E, 0xE311},
    {950, 0x8EA1, 0x8EFE, 0xE350}, {950, 0x8F40, 0x8F7E, 0xE3AE}, {950, 0x8FA1, 0x8FFE, 0xE3ED},
    {950, 0x9040, 0x907E, 0xE44B}, {950, 0x90A1, 0x90FE, 0xE48A}, {950, 0x9140, 0x917E, 0xE4E8},
    {950, 0x91A1, 0x91FE, 0xE527}, {950, 0x9240, 0x927E, 0xE585}, {950, 0x92A1, 0x92FE, 0xE5C4},
    {950, 0x9340, 0x937E, 0xE622}, {950, 0x93A1, 0x93FE, 0xE661}, {950, 0x9440, 0x947E, 0xE6BF},
    {950, 0x94A1, 0x94FE, 0xE6FE}, {950, 0x9540, 0x957E, 0xE75C}, {950, 0x95A1, 0x95FE, 0xE79B},
    {950, 0x9640, 0x967E, 0xE7F9}, {950, 0x96A1, 0x96FE, 0xE838}, {950, 0x9740, 0x977E, 0xE896},
    {950, 0x97A1, 0x97FE, 0xE8D5}, {950, 0x9840, 0x987E, 0xE933}, {950, 0x98A1, 0x98FE, 0xE972},
    {950, 0x9940, 0x997E, 0xE9D0}, {950, 0x99A1, 0x99FE, 0xEA0F}, {950, 0x9A40, 0x9A7E, 0xEA6D},
    {950, 0x9AA1, 0x9AFE, 0xEAAC}, {950, 0x9B40, 0x9B7E, 0xEB0A}, {950, 0x9BA1, 0x9BFE, 0xEB49},
    {950, 0x9C40, 0x9C7E, 0xEBA7}, {950, 0x9CA1, 0x9CFE, 0xEBE6}, {950, 0x9D40, 0x9D7E, 0xEC44},
    {950, 0x9DA1, 0x9DFE, 0xEC83}, {950, 0x9E40, 0x9E7E, 0xECE1}, {950, 0x9EA1, 0x9EFE, 0xED20},
    {950, 0x9F40, 0x9F7E, 0xED7E}, {950, 0x9FA1, 0x9FFE, 0xEDBD}, {950, 0xA040, 0xA07E, 0xEE1B},
    {950, 0xA0A1, 0xA0FE, 0xEE5A}, {950, 0xFA40, 0xFA7E, 0xE000}, {950, 0xFAA1, 0xFAFE, 0xE03F},
    {950, 0xFB40, 0xFB7E, 0xE09D}, {950, 0xFBA1, 0xFBFE, 0xE0DC}, {950, 0xFC40, 0xFC7E, 0xE13A},
    {950, 0xFCA1, 0xFCFE, 0xE179}, {950, 0xFD40, 0xFD7E, 0xE1D7}, {950, 0xFDA1, 0xFDFE, 0xE216},
    {950, 0xFE40, 0xFE7E, 0xE274}, {950, 0xFEA1, 0xFEFE, 0xE2B3},
};

// Windows-1252's bytes 0x80 ... 0x9F; every other byte is the code point of the same value.
constexpr std::array<char16_t, 32> Windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

bool Contains(const auto& list, int number) { return std::find(list.begin(), list.end(), number) != list.end(); }

// The ANSI code page of Windows for each language whose page is not 1252. A territory or a script
// ("latin", "cyrillic" as a locale's modifier) picks a page of its own where Windows does.
struct LanguagePage {
  std::string_view language;
  std::string_view territoryOrScript;  // empty: every other
  int codePage;
};
// The first matching row wins, so a row with a territory or script must stand before the row of
// the same language without one. With {"zh", "", 936} first, zh_TW would never reach 950.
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
    // tolower is defined only for EOF and the values of unsigned char; a plain char from 0x80 up
    // may be negative, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Reads a name of the form language_TERRITORY.charset@modifier and ignores the charset.
// "sr_RS.UTF-8@latin" gives "sr", "RS" and "latin" and so 1250, while "sr_RS" falls through to the
// general row and gives 1251. An empty name, "C" and languages without a row give 1252.
int AnsiCodePageOfLocale(std::string_view locale) {
  // npos is the largest value of its type, so min turns "not found" into the end of the name.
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
    // A missing territory or modifier is empty and cannot equal a row's non-empty text, so it
    // needs no test of its own.
    if (page.territoryOrScript.empty() || SameLetters(page.territoryOrScript, territory) ||
        SameLetters(page.territoryOrScript, modifier)) {
      return page.codePage;
    }
  }
  return 1252;
}

namespace {

// ---- The code pages, each made once ------------------------------------------------------------

constexpr std::size_t PageCount = SingleByteCodePages.size() + DoubleByteCodePages.size() + 1;

// The place of number among the code pages of ours, or PageCount.
std::size_t PageSlot(int number) {
  std::size_t slot = 0;
  for (const int n : SingleByteCodePages) {
    if (n == number) return slot;
    ++slot;
  }
  for (const int n : DoubleByteCodePages) {
    if (n == number) return slot;
    ++slot;
  }
  return number == Utf8CodePage ? slot : PageCount;
}

}  // namespace

// Says only that the number is one of ours. CodePage::Get can still return null for it when the
// system cannot decode the page.
bool IsEntryCodePage(int number) { return PageSlot(number) < PageCount; }

// Needs no system decoder, which is what lets this page serve as the last resort in
// ChooseTextPolicy.
CodePage CodePage::MakeWindows1252() {
  CodePage page(1252, Kind::SingleByte);
  for (std::size_t b = 0; b < 256; ++b) {
    // 0x80 takes entry 0 of the table, U+20AC, while 0xE4 lies outside it and stays U+00E4.
    page.bytes_[b] = b >= 0x80 && b <= 0x9F ? Windows1252High[b - 0x80] : static_cast<char16_t>(b);
  }
  return page;
}

const CodePage& CodePage::Windows1252() {
  static const CodePage page = MakeWindows1252();
  return page;
}

// Does the costly part once: every byte, and for a double-byte page every pair, is put to the
// decoder and the answer stored, so the decoder is needed only during this call. Returns nullopt
// if the system has no decoder for the number, or if a byte of a single-byte page is defined
// neither by it nor by the table of undefined bytes. A double-byte page never fails over a single
// code; the gap gets the default character.
std::optional<CodePage> CodePage::FromSystem(int number) {
  if (number == Utf8CodePage) return CodePage(number, Kind::Utf8);  // decoded here, not by the system
  const std::unique_ptr<SystemDecoder> decoder = OpenSystemDecoder(number);
  if (decoder == nullptr) return std::nullopt;
  const bool doubleByte = Contains(DoubleByteCodePages, number);
  CodePage page(number, doubleByte ? Kind::DoubleByte : Kind::SingleByte);
  if (!doubleByte) {
    for (std::size_t b = 0; b < 256; ++b) {
      const auto byte = static_cast<unsigned char>(b);
      // ASCII is set without asking, because Decode copies blocks of ASCII past the table and both
      // ways must agree.
      std::optional<char16_t> unit = b < 0x80 ? std::optional<char16_t>(byte)
                                              : decoder->DecodeOne(std::string_view(reinterpret_cast<const char*>(&byte), 1));
      // Here the system's answer comes first and Windows' table only fills gaps; for double-byte
      // pages below, the table has the last word.
      if (!unit) unit = WindowsUndefinedByte(number, byte);
      if (!unit) return std::nullopt;  // a system that knows the page otherwise than Windows does
      page.bytes_[b] = *unit;
    }
    return page;
  }
  const bool japanese = number == 932;
  page.defaultUnit_ = japanese ? u'\u30FB' : u'?';
  // Lead bytes are 0x81 to 0xFE, but for 932 only 0x81 to 0x9F and 0xE0 to 0xFC: the bytes between
  // are characters of their own there, the half-width katakana among them.
  for (std::size_t b = 0x81; b <= 0xFE; ++b) page.lead_[b] = !japanese || b <= 0x9F || (b >= 0xE0 && b <= 0xFC);
  // One entry for every 16-bit value, so lead and trail byte form an index that needs no range
  // check.
  page.pairs_.assign(0x10000, page.defaultUnit_);
  for (std::size_t b = 0; b < 256; ++b) {
    const char lead = static_cast<char>(b);
    if (b < 0x80) {
      page.bytes_[b] = static_cast<char16_t>(b);
    } else if (!page.lead_[b]) {
      page.bytes_[b] = decoder->DecodeOne(std::string_view(&lead, 1)).value_or(page.defaultUnit_);
    } else {
      page.bytes_[b] = page.defaultUnit_;
      // Trail byte 0 is left out because AppendUtf16 never looks up a pair that ends in zero.
      for (std::size_t t = 1; t < 256; ++t) {
        const char pair[2] = {lead, static_cast<char>(t)};
        page.pairs_[(b << 8) | t] = decoder->DecodeOne(std::string_view(pair, 2)).value_or(page.defaultUnit_);
      }
    }
  }
  // Must come after the loop above, since these entries replace what the decoder or the default
  // put there.
  for (const WindowsOnlyCodes& codes : WindowsOnlyDoubleByteCodes) {
    if (codes.codePage != number) continue;
    for (unsigned code = codes.first; code <= codes.last; ++code) {
      // For the range 0xA140 to 0xA17E of 936, code 0xA142 is 2 past the first and becomes 0xE4C6
      // + 2 = 0xE4C8.
      const auto unit = static_cast<char16_t>(codes.firstUnit + (code - codes.first));
      // Codes below 0x100 are single bytes, such as 0xFF of 936, which lies just outside the lead
      // bytes.
      if (code < 0x100) {
        page.bytes_[code] = unit;
      } else {
        page.pairs_[code] = unit;
      }
    }
  }
  return page;
}

// Returns null for a number that is not ours or a page the system cannot supply. A pointer
// returned stays valid until the program ends, so a TextPolicy can hold it without owning it.
const CodePage* CodePage::Get(int number) {
  if (number == 1252) return &Windows1252();
  const std::size_t slot = PageSlot(number);
  if (slot == PageCount) return nullptr;
  static std::array<std::once_flag, PageCount> made;
  static std::array<std::optional<CodePage>, PageCount> pages;
  // Each page has its own flag, so threads wait only for the page they both want. An empty result
  // counts as made and is not tried again; if FromSystem throws, the flag stays unset and the next
  // call tries anew.
  std::call_once(made[slot], [&] { pages[slot] = FromSystem(number); });
  return pages[slot] ? &*pages[slot] : nullptr;
}

// Writes exactly one unit per byte, so out needs room for text.size() units. Looks at no lead
// bytes and therefore suits single-byte pages only.
void CodePage::Decode(std::string_view text, char16_t* out) const {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Eight bytes at a time: a block without a byte from 0x80 up widens as it is (ASCII is the same
  // in every Windows code page).
  for (; i + 8 <= n; i += 8) {
    std::uint64_t block;
    // memcpy because the text may start at any address. The byte order of the block does not
    // matter, as the mask is the same for all eight bytes.
    std::memcpy(&block, in + i, sizeof block);
    // The mask picks the top bit of every byte. "Zeit: 12" has none set and is widened directly; a
    // single 0xE4 among the eight sends the whole block through the table.
    if ((block & 0x8080808080808080ULL) == 0) {
      for (std::size_t k = 0; k < 8; ++k) out[i + k] = in[i + k];
    } else {
      for (std::size_t k = 0; k < 8; ++k) out[i + k] = bytes_[in[i + k]];
    }
  }
  for (; i < n; ++i) out[i] = bytes_[in[i]];
}

// Appends and leaves what out already holds, which RowTexts relies on to gather all cells in one
// buffer.
void CodePage::AppendUtf16(std::string_view text, std::u16string& out) const {
  switch (kind_) {
    case Kind::SingleByte: {
      // The old length is kept as an index and data() is asked for after resize, since growing may
      // move the buffer.
      const std::size_t at = out.size();
      out.resize(at + text.size());
      Decode(text, out.data() + at);
      return;
    }
    case Kind::Utf8: AppendUtf8AsUtf16(text, out); return;
    case Kind::DoubleByte: break;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    const unsigned char b = *p++;
    if (!lead_[b]) {
      out.push_back(bytes_[b]);
    } else if (p < end && *p != 0) {
      // A zero after a lead byte is not consumed: in 932, 0x81 0x00 gives U+30FB and then U+0000,
      // so a stray lead byte cannot swallow a terminator. A lead byte at the very end gives U+30FB
      // too.
      out.push_back(pairs_[static_cast<std::size_t>((b << 8) | *p++)]);
    } else {
      out.push_back(defaultUnit_);  // a lead byte without its second byte
    }
  }
}

std::u16string CodePage::ToUtf16(std::string_view text) const {
  std::u16string out;
  AppendUtf16(text, out);
  return out;
}

void CodePage::AppendUtf8(std::string_view text, std::string& out) const {
  // Double-byte and UTF-8 text takes the way through UTF-16, so pairs and damaged sequences come
  // out the same in both encodings.
  if (kind_ != Kind::SingleByte) {
    AppendUtf16AsUtf8(ToUtf16(text), out);
    return;
  }
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* run = p;  // ASCII runs are copied as they are
    while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
    out.append(run, p);
    if (p == end) break;
    // The qualifier is needed: inside this class the plain name finds the member function, which
    // hides the one of the namespace.
    tvl::AppendUtf8(bytes_[static_cast<unsigned char>(*p++)], out);
  }
}

// The reverse of bytes_, found by search, with the lowest byte winning if several give the same
// character. Characters that a page writes with two or more bytes give nullopt, as in UTF-8
// everything from 0x80 up.
std::optional<char> CodePage::EncodeByte(char32_t c) const {
  if (c < 0x80) return static_cast<char>(c);  // ASCII is the same in every Windows code page
  if (kind_ == Kind::Utf8) return std::nullopt;
  for (std::size_t b = 0x80; b < 256; ++b) {
    // A lead byte is no character alone, and its entry holds just the default character, so it
    // must not match.
    if (!lead_[b] && bytes_[b] == c) return static_cast<char>(static_cast<unsigned char>(b));
  }
  return std::nullopt;
}

// Strict about what the caller names, lenient about what it finds itself: a page asked for that
// cannot be had, or a separator that is not one byte in the page, is refused with nullopt and a
// reason. Page number 0 means choose for me, and that choice ends at 1252 at worst. problem may be
// null.
std::optional<TextPolicy> ChooseTextPolicy(const TextChoice& choice, std::string* problem) {
  const auto refuse = [&](std::string why) -> std::optional<TextPolicy> {
    if (problem != nullptr) *problem = std::move(why);
    return std::nullopt;
  };
  const CodePage* page = nullptr;
  if (choice.codePage != 0) {
    page = CodePage::Get(choice.codePage);
    if (page == nullptr) return refuse("Codepage " + std::to_string(choice.codePage) + " kann hier nicht gelesen werden");
  } else {
    const int system = SystemAnsiCodePage();
    // A 0 from the system means it names no ANSI page, and the locale decides.
    page = CodePage::Get(system != 0 ? system : AnsiCodePageOfLocale(CharacterLocaleName()));
    if (page == nullptr) page = &CodePage::Windows1252();
  }
  // Has to follow the choice of page, because the byte depends on it: "é" is 0xE9 in 1252 but is
  // refused in UTF-8, where it takes two bytes.
  if (choice.timeSeparator) {
    const std::optional<char32_t> c = SingleUtf8CodePoint(*choice.timeSeparator);
    const std::optional<char> byte = c ? page->EncodeByte(*c) : std::nullopt;
    if (!byte) {
      return refuse("Zeittrenner muss ein Zeichen sein, das in Windows-" + std::to_string(page->Number()) +
                    " ein Byte ist: " + *choice.timeSeparator);
    }
    return TextPolicy{page, *byte};
  }
  return TextPolicy{page, SeparatorInCodePage(*page, RegionalTimeSeparator())};
}

char SeparatorInCodePage(const CodePage& page, std::optional<char32_t> regional) {
  // A missing regional separator and one without a byte in this page both end as ':', so this way
  // never fails.
  return regional ? page.EncodeByte(*regional).value_or(':') : ':';
}

}  // namespace tvl
