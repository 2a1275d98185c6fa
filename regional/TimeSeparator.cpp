/*
 * Scans a time format once from left to right and takes as separator the single UTF-16 unit
 * between the first unquoted run of h or H and the next m; the locale functions only supply the
 * format.
 */
#include "TimeSeparator.h"

#include "tvl/Cp1252.h"

namespace tvl {

char TimeSeparatorOfFormat(QStringView format) {
  constexpr char fallback = ':';
  qsizetype i = 0;
  while (i < format.size() && format[i] != u'h' && format[i] != u'H') {
    if (format[i] == u'\'') {  // skip quoted text, which may hold letters
      ++i;
      while (i < format.size() && format[i] != u'\'') ++i;
    }
    // After an unclosed quote this leaves i one past the size, so the later tests compare with <
    // and >=.
    ++i;
  }
  while (i < format.size() && (format[i] == u'h' || format[i] == u'H')) ++i;
  const qsizetype start = i;
  while (i < format.size() && format[i] != u'm') ++i;
  if (i >= format.size() || i - start != 1) return fallback;
  const char16_t sep = format[start].unicode();
  if (sep == u'\'' || QChar::isLetterOrNumber(sep) || QChar::isSurrogate(sep)) return fallback;
  return UnicodeToCp1252(sep).value_or(fallback);
}

char TimeSeparatorOf(const QLocale& locale) {
  return TimeSeparatorOfFormat(locale.timeFormat(QLocale::ShortFormat));
}

char RegionalTimeSeparator() { return TimeSeparatorOf(QLocale()); }

}  // namespace tvl
