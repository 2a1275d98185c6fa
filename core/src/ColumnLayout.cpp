#include "tvl/ColumnLayout.h"

#include <algorithm>

#include "tvl/EntryPresentation.h"

namespace tvl {

std::array<int, 3> ShareOutColumns(int width, int actionNeed) {
  width = std::max(width, 0);
  const int action = std::clamp(actionNeed, 0, width * 2 / 5);
  const int rest = width - action;
  return {action, rest / 2, rest - rest / 2};
}

const std::vector<std::string_view>& WidestActionTexts() {
  static const std::vector<std::string_view> texts = [] {
    std::vector<std::string_view> v(FixedActionTexts().begin(), FixedActionTexts().end());
    v.push_back(UnknownKindWidestText);
    return v;
  }();
  return texts;
}

namespace {

constexpr char16_t Ellipsis = u'\u2026';

bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The largest n in [low, high] for which fits(n) holds, given that it holds for low and, if it
// holds for some n, for every smaller one.
template <typename Fits>
std::size_t Largest(std::size_t low, std::size_t high, Fits&& fits) {
  while (low < high) {
    const std::size_t mid = low + (high - low + 1) / 2;
    if (fits(mid)) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return low;
}

// The first n code units of text, one fewer when n would cut a surrogate pair.
std::u16string_view Front(std::u16string_view text, std::size_t n) {
  if (n > 0 && n < text.size() && IsLowSurrogate(text[n])) --n;
  return text.substr(0, n);
}

// The last n code units of text, one fewer when n would cut a surrogate pair.
std::u16string_view Back(std::u16string_view text, std::size_t n) {
  std::size_t start = text.size() - n;
  if (n > 0 && start > 0 && IsLowSurrogate(text[start])) ++start;
  return text.substr(start);
}

std::u16string Joined(std::u16string_view front, std::u16string_view back) {
  std::u16string out;
  out.reserve(front.size() + 1 + back.size());
  out.append(front);
  out.push_back(Ellipsis);
  out.append(back);
  return out;
}

std::u16string ShortenInTheMiddle(std::u16string_view text, int width,
                                  const std::function<int(std::u16string_view)>& measure) {
  if (text.empty()) return std::u16string(1, Ellipsis);
  const auto kept = [text](std::size_t keep) {
    return Joined(Front(text, (keep + 1) / 2), Back(text, keep / 2));
  };
  const std::size_t keep =
      Largest(0, text.size() - 1, [&](std::size_t k) { return measure(kept(k)) <= width; });
  return kept(keep);
}

}  // namespace

std::u16string ShortenForCell(std::u16string_view text, int width,
                              const std::function<int(std::u16string_view)>& measure) {
  if (measure(text) <= width) return std::u16string(text);
  const std::size_t last = text.rfind(u'\\');
  if (last == std::u16string_view::npos) return ShortenInTheMiddle(text, width, measure);
  const std::u16string_view end = text.substr(last);  // from the last backslash on
  if (measure(Joined({}, end)) > width) return ShortenInTheMiddle(text.substr(last + 1), width, measure);
  const std::size_t front =
      Largest(0, last, [&](std::size_t n) { return measure(Joined(Front(text, n), end)) <= width; });
  return Joined(Front(text, front), end);
}

}  // namespace tvl
