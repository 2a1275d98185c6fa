#include "tvl/TimePatterns.h"

#include <algorithm>
#include <string>

#include "tvl/Utf.h"

namespace tvl {
namespace {

// A character that can stand between hours and minutes: no letter, digit or quote.
std::optional<char32_t> SeparatorOf(char32_t c) {
  if (c == U'\'' || (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) {
    return std::nullopt;
  }
  return c;
}

}  // namespace

std::optional<char32_t> TimeSeparatorOfPattern(std::u16string_view pattern) {
  std::size_t i = 0;
  while (i < pattern.size() && pattern[i] != u'h' && pattern[i] != u'H') {
    if (pattern[i] == u'\'') {  // quoted text may hold letters
      ++i;
      while (i < pattern.size() && pattern[i] != u'\'') ++i;
    }
    ++i;
  }
  while (i < pattern.size() && (pattern[i] == u'h' || pattern[i] == u'H')) ++i;
  const std::size_t start = i;
  while (i < pattern.size() && pattern[i] != u'm') ++i;
  if (i >= pattern.size() || i - start != 1) return std::nullopt;
  const char16_t sep = pattern[start];
  if (sep >= 0xD800 && sep <= 0xDFFF) return std::nullopt;  // half of a character beyond U+FFFF
  return SeparatorOf(sep);
}

std::optional<char32_t> TimeSeparatorOfStrftime(std::string_view format, std::string_view ampmFormat) {
  // Expand the conversions that stand for whole times.
  std::string f;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      const char c = format[i + 1];
      if (c == 'T' || c == 'R' || c == 'r') {
        f += c == 'T' ? std::string_view("%H:%M:%S") : c == 'R' ? std::string_view("%H:%M") : ampmFormat;
        ++i;
        continue;
      }
      f += format.substr(i, 2);
      ++i;
      continue;
    }
    f += format[i];
  }
  // The hour: %H, %I, %k or %l, maybe with the E or O modifier.
  std::size_t i = 0;
  for (;; ++i) {
    i = f.find('%', i);
    if (i == std::string::npos || i + 1 >= f.size()) return std::nullopt;
    std::size_t k = i + 1;
    if (f[k] == 'E' || f[k] == 'O') ++k;
    if (k < f.size() && (f[k] == 'H' || f[k] == 'I' || f[k] == 'k' || f[k] == 'l')) {
      i = k + 1;
      break;
    }
    i = k;
  }
  // Then exactly one character and the minute.
  const std::size_t minute = f.find("%M", i);
  const std::size_t minuteO = f.find("%OM", i);
  const std::size_t end = std::min(minute, minuteO);
  if (end == std::string::npos || end == i) return std::nullopt;
  const std::optional<char32_t> c = SingleUtf8CodePoint(std::string_view(f).substr(i, end - i));
  if (!c || *c == U'%') return std::nullopt;
  return SeparatorOf(*c);
}

}  // namespace tvl
