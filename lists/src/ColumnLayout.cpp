#include "tvl/ColumnLayout.h"

#include <algorithm>
#include <vector>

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

// How many of the first n code units of text to keep: n, or one fewer when n would cut a pair of
// surrogates.
std::size_t FrontLength(std::u16string_view text, std::size_t n) {
  return n > 0 && n < text.size() && IsLowSurrogate(text[n]) ? n - 1 : n;
}

// Where the last n code units of text begin: there, or one later when n would cut a pair.
std::size_t BackStart(std::u16string_view text, std::size_t n) {
  const std::size_t start = text.size() - n;
  return n > 0 && start > 0 && IsLowSurrogate(text[start]) ? start + 1 : start;
}

// The rule of ShortenForCell. fits(begin, front, back) tells whether the text that keeps
// text[begin, front), "…" and text[back, end) fits the cell.
template <typename Fits>
CellCut Shortened(std::u16string_view text, bool wholeFits, Fits&& fits) {
  if (wholeFits) return {};
  // text[begin, end) shortened in its middle: as many characters of both ends as fit.
  const auto middle = [&](std::size_t begin) {
    const std::u16string_view part = text.substr(begin);
    const auto kept = [&](std::size_t keep) {
      return CellCut{false, begin, begin + FrontLength(part, (keep + 1) / 2),
                     begin + BackStart(part, keep / 2)};
    };
    if (part.empty()) return kept(0);
    return kept(Largest(0, part.size() - 1, [&](std::size_t keep) {
      const CellCut k = kept(keep);
      return fits(k.begin, k.front, k.back);
    }));
  };
  const std::size_t last = text.rfind(u'\\');
  if (last == std::u16string_view::npos) return middle(0);
  if (!fits(0, 0, last)) return middle(last + 1);  // not even "…" and the end from the last backslash
  const std::size_t front =
      Largest(0, last, [&](std::size_t n) { return fits(0, FrontLength(text, n), last); });
  return {false, 0, FrontLength(text, front), last};
}

}  // namespace

std::u16string CutText(std::u16string_view text, const CellCut& kept) {
  if (kept.whole) return std::u16string(text);
  std::u16string out;
  out.reserve(kept.front - kept.begin + 1 + text.size() - kept.back);
  out.append(text.substr(kept.begin, kept.front - kept.begin));
  out.push_back(Ellipsis);
  out.append(text.substr(kept.back));
  return out;
}

std::u16string ShortenForCell(std::u16string_view text, double width,
                              const std::function<double(std::u16string_view)>& measure) {
  const auto fits = [&](std::size_t begin, std::size_t front, std::size_t back) {
    return measure(CutText(text, CellCut{false, begin, front, back})) <= width;
  };
  return CutText(text, Shortened(text, measure(text) <= width, fits));
}

CellCut CutForCell(std::u16string_view text, double width, std::span<const double> advances,
                   double ellipsis) {
  // prefix[i]: the width of text[0, i).
  std::vector<double> prefix(text.size() + 1, 0.0);
  for (std::size_t i = 0; i < text.size(); ++i) prefix[i + 1] = prefix[i] + advances[i];
  const double all = prefix[text.size()];
  const auto fits = [&](std::size_t begin, std::size_t front, std::size_t back) {
    return prefix[front] - prefix[begin] + ellipsis + (all - prefix[back]) <= width;
  };
  return Shortened(text, all <= width, fits);
}

std::u16string ShortenForCell(std::u16string_view text, double width, std::span<const double> advances,
                              double ellipsis) {
  return CutText(text, CutForCell(text, width, advances, ellipsis));
}

}  // namespace tvl
