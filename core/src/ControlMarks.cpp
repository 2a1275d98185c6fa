#include "tvl/ControlMarks.h"

#include <array>
#include <cstddef>

#include "tvl/Utf.h"

namespace tvl {
namespace {

constexpr std::size_t MaxMark = 6;  // code units of the longest mark ("⟨2028⟩")

struct Mark16 {
  char16_t units[MaxMark];
  std::size_t size;
};
struct Mark8 {
  char bytes[3 * MaxMark];
  std::size_t size;
};

// Index of a marked character in the tables: C0 0-31, DEL 32, C1 33-64, U+2028 65, U+2029 66.
constexpr std::size_t Slot(char32_t c) {
  return c < 0x20     ? c
         : c == 0x7F  ? 32
         : c >= 0x2028 ? 65 + static_cast<std::size_t>(c - 0x2028)
                      : 33 + static_cast<std::size_t>(c - 0x80);
}
constexpr char32_t MarkedAt(std::size_t slot) {
  return slot < 32    ? static_cast<char32_t>(slot)
         : slot == 32 ? 0x7F
         : slot >= 65 ? static_cast<char32_t>(0x2028 + slot - 65)
                      : static_cast<char32_t>(0x80 + slot - 33);
}

// Two hex digits for a control character, four for a line separator.
constexpr Mark16 MakeHexMark16(char32_t c) {
  constexpr char Hex[] = "0123456789ABCDEF";
  Mark16 m{};
  m.units[m.size++] = MarkOpen;
  for (int shift = c > 0xFF ? 12 : 4; shift >= 0; shift -= 4) m.units[m.size++] = static_cast<char16_t>(Hex[(c >> shift) & 15]);
  m.units[m.size++] = MarkClose;
  return m;
}

constexpr Mark16 MakeMark16(char32_t c) {
  Mark16 m{};
  if (c < 0x20) {
    m.units[0] = static_cast<char16_t>(0x2400 + c);
    m.size = 1;
  } else if (c == 0x7F) {
    m.units[0] = 0x2421;
    m.size = 1;
  } else {
    m = MakeHexMark16(c);
  }
  return m;
}

// Every unit of a mark lies below U+10000, so each takes one to three UTF-8 bytes.
constexpr Mark8 MakeMark8(const Mark16& m16) {
  Mark8 m{};
  for (std::size_t i = 0; i < m16.size; ++i) m.size += EncodeUtf8(m16.units[i], m.bytes + m.size);
  return m;
}

constexpr std::size_t Slots = 67;  // the last two only in the Hex form

constexpr std::array<Mark16, Slots> Marks16 = [] {
  std::array<Mark16, Slots> t{};
  for (std::size_t s = 0; s < Slots; ++s) t[s] = MakeMark16(MarkedAt(s));
  return t;
}();

constexpr std::array<Mark16, Slots> HexMarks16 = [] {
  std::array<Mark16, Slots> t{};
  for (std::size_t s = 0; s < Slots; ++s) t[s] = MakeHexMark16(MarkedAt(s));
  return t;
}();

constexpr std::array<Mark8, Slots> Marks8 = [] {
  std::array<Mark8, Slots> t{};
  for (std::size_t s = 0; s < Slots; ++s) t[s] = MakeMark8(Marks16[s]);
  return t;
}();

}  // namespace

std::u16string_view ControlMarkUtf16(char32_t c, MarkForm form) {
  const Mark16& m = (form == MarkForm::Pictures ? Marks16 : HexMarks16)[Slot(c)];
  return {m.units, m.size};
}

std::string_view ControlMarkUtf8(char32_t c) {
  const Mark8& m = Marks8[Slot(c)];
  return {m.bytes, m.size};
}

std::u16string WithControlMarks(std::u16string_view text, MarkForm form) {
  std::u16string out;
  out.reserve(text.size());
  for (const char16_t u : text) {
    if (IsMarked(u, form)) {
      out += ControlMarkUtf16(u, form);
    } else {
      out.push_back(u);
    }
  }
  return out;
}

}  // namespace tvl
