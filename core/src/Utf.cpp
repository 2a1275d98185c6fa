/*
 * Converts text between UTF-8 and UTF-16, replacing malformed input with U+FFFD instead of
 * failing. Decoding takes two steps: Utf8SequenceLength validates the bytes at a position, and
 * only then may DecodeUtf8Sequence combine them, since it checks nothing itself. The public
 * converters are thin wrappers over ToUtf16 and ToUtf8, whose flag decides whether lone surrogates
 * are carried through (the Wtf8 pair) or replaced.
 */
#include "tvl/Utf.h"

namespace tvl {

void AppendUtf8(char32_t c, std::string& out) {
  char bytes[4];
  out.append(bytes, EncodeUtf8(c, bytes));
}

// Returns 0 for a malformed or truncated sequence. The first byte is read unchecked, so p must be
// before end.
std::size_t Utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  std::size_t len = 0;
  // C0 and C1 could only start overlong forms, so they are left at length 0, as are stray
  // continuation bytes.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
  }
  if (len == 0 || static_cast<std::size_t>(end - p) < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
  }
  // No overlong forms, no surrogates, nothing beyond U+10FFFF.
  const unsigned char c1 = p[1];
  if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
      (c == 0xF4 && c1 >= 0x90)) {
    return 0;
  }
  return len;
}

char32_t DecodeUtf8Sequence(const unsigned char* p, std::size_t length) {
  if (length == 1) return p[0];
  char32_t c = p[0] & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (p[k] & 0x3Fu);
  return c;
}

// The sequence must fill the whole view: "é" gives U+00E9, while "ab" or an empty view gives
// nothing.
std::optional<char32_t> SingleUtf8CodePoint(std::string_view utf8) {
  if (utf8.empty()) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t len = Utf8SequenceLength(p, p + utf8.size());
  if (len == 0 || len != utf8.size()) return std::nullopt;
  return DecodeUtf8Sequence(p, len);
}

namespace {

// The surrogate that the first three bytes encode, or 0 when they encode none.
char16_t EncodedSurrogate(const unsigned char* p, const unsigned char* end) {
  if (end - p < 3) return 0;
  if (p[0] != 0xED || p[1] < 0xA0 || p[1] > 0xBF || (p[2] & 0xC0) != 0x80) return 0;
  // ED A0 80 gives 0xD000 | 0x800 | 0 = 0xD800. Results lie in D800 to DFFF, so 0 is free to mean
  // none.
  return static_cast<char16_t>(0xD000 | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
}

void AppendUnits(char32_t c, std::u16string& out) {
  if (c >= 0x10000) {
    // U+1F600 leaves 0xF600 after the subtraction, giving D83D and DE00.
    out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(c));
  }
}

void ToUtf16(std::string_view utf8, bool surrogates, std::u16string& out) {
  out.reserve(out.size() + utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* const end = p + utf8.size();
  while (p < end) {
    if (surrogates) {
      // Must come before the strict check, which rejects these bytes and would turn them into
      // three U+FFFD.
      if (const char16_t s = EncodedSurrogate(p, end); s != 0) {
        out.push_back(s);
        p += 3;
        continue;
      }
    }
    const std::size_t len = Utf8SequenceLength(p, end);
    if (len == 0) {
      out.push_back(u'\uFFFD');
      // Skips one byte only, so decoding resumes at the next possible start; a truncated E2 82
      // yields two U+FFFD.
      ++p;
      continue;
    }
    AppendUnits(DecodeUtf8Sequence(p, len), out);
    p += len;
  }
}

void ToUtf8(std::u16string_view utf16, bool surrogates, std::string& out) {
  out.reserve(out.size() + utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      // The increment consumes the low half, so the loop doesn't see it again as a lone surrogate.
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF && !surrogates) {
      c = 0xFFFD;
    }
    AppendUtf8(c, out);
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  ToUtf16(utf8, false, out);
  return out;
}
void AppendUtf8AsUtf16(std::string_view utf8, std::u16string& out) { ToUtf16(utf8, false, out); }

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  ToUtf8(utf16, false, out);
  return out;
}
void AppendUtf16AsUtf8(std::u16string_view utf16, std::string& out) { ToUtf8(utf16, false, out); }

std::string Utf16ToWtf8(std::u16string_view utf16) {
  std::string out;
  ToUtf8(utf16, true, out);
  return out;
}

std::u16string Wtf8ToUtf16(std::string_view wtf8) {
  std::u16string out;
  ToUtf16(wtf8, true, out);
  return out;
}

}  // namespace tvl
