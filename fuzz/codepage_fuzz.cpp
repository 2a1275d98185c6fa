// Fuzz target: a text in a code page decodes as Windows decodes it. The first byte picks the page,
// the rest is the text. The rules, stated here apart from the decoder: in a double-byte page a lead
// byte and the byte after it are one character, unless that byte is NUL or missing, when the lead
// byte alone is the page's default character (U+30FB in 932, "?" in the others); every other byte
// is one character, ASCII itself. So a text decodes to one code unit a character, and to what its
// characters decode to one at a time. In a single-byte page every byte is one code unit.
#include <cstdint>
#include <string>
#include <string_view>

#include "tvl/TextPolicy.h"

namespace {

#define FUZZ_CHECK(cond)           \
  do {                             \
    if (!(cond)) __builtin_trap(); \
  } while (0)

constexpr int Pages[] = {932, 936, 949, 950, 874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};

bool IsLeadByte(int page, unsigned char b) {
  if (page == 932) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  return b >= 0x81 && b <= 0xFE;
}

std::u16string Decode(int page, std::string_view text) {
  const tvl::CodePage* codePage = tvl::CodePage::Get(page);
  FUZZ_CHECK(codePage != nullptr);
  return codePage->ToUtf16(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int page = Pages[data[0] % std::size(Pages)];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::u16string whole = Decode(page, text);
  if (tvl::CodePage::Get(page)->SingleByte()) {
    FUZZ_CHECK(whole.size() == text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      FUZZ_CHECK(whole[i] == Decode(page, text.substr(i, 1)).front());
      if (static_cast<unsigned char>(text[i]) < 0x80) FUZZ_CHECK(whole[i] == static_cast<unsigned char>(text[i]));
    }
    return 0;
  }
  const char16_t defaultUnit = page == 932 ? u'\u30FB' : u'?';
  std::size_t unit = 0;
  for (std::size_t i = 0; i < text.size(); ++unit) {
    FUZZ_CHECK(unit < whole.size());
    const auto b = static_cast<unsigned char>(text[i]);
    if (!IsLeadByte(page, b)) {
      FUZZ_CHECK(whole[unit] == Decode(page, text.substr(i, 1)).front());
      if (b < 0x80) FUZZ_CHECK(whole[unit] == b);
      i += 1;
    } else if (i + 1 < text.size() && text[i + 1] != '\0') {
      const std::u16string pair = Decode(page, text.substr(i, 2));
      FUZZ_CHECK(pair.size() == 1 && whole[unit] == pair.front());
      i += 2;
    } else {
      FUZZ_CHECK(whole[unit] == defaultUnit);
      i += 1;
    }
  }
  FUZZ_CHECK(unit == whole.size());
  return 0;
}
