#include "CellText.h"

#include <usp10.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "Handles.h"
#include "tvl/ControlMarks.h"
#include "tvl/WindowsNames.h"

namespace tvl {
namespace {

bool IsBracket(char16_t c) { return c == MarkOpen || c == MarkClose; }

int TextWidth(HDC dc, std::u16string_view text) {
  SIZE size{};
  ::GetTextExtentPoint32W(dc, Wide(text), static_cast<int>(text.size()), &size);
  return size.cx;
}

// Calls each(run, bracket) for the runs of text in one font, in stored order, with that run's
// font selected into dc: the brackets of the marks in markFont, the rest in the font selected now.
template <typename Each>
void ForEachFontRun(HDC dc, std::u16string_view text, HFONT markFont, Each&& each) {
  std::size_t i = 0;
  while (i < text.size()) {
    const bool bracket = IsBracket(text[i]);
    std::size_t end = i;
    while (end < text.size() && IsBracket(text[end]) == bracket) ++end;
    const Selection font(bracket ? dc : nullptr, markFont);  // nothing selected for the rest
    each(text.substr(i, end - i));
    i = end;
  }
}

// Whether the system lays text out otherwise than character after character, left to right: a
// right-to-left script, or one whose characters are shaped or reordered.
bool IsComplex(std::u16string_view text) {
  return ::ScriptIsComplex(Wide(text), static_cast<int>(text.size()), SIC_COMPLEX) == S_OK;
}

// Whether text begins with a combining mark (a character drawn on the one before it).
bool StartsWithMark(std::u16string_view text) {
  WORD type = 0;
  return !text.empty() && ::GetStringTypeW(CT_CTYPE3, Wide(text), 1, &type) && (type & C3_NONSPACING) != 0;
}

// A text laid out by Uniscribe over its whole length (items, bidirectional levels, visual order),
// then measured run by run, each run in one font: the brackets of the marks in the mark font
// (where there is one), everything else in the list's font. Each run is drawn by the system from
// its characters where the layout places it: a run holds one direction and one font, so the
// system draws it as it draws such a text alone, the offsets of its vowel marks and points its own.
class FontRunLayout {
 public:
  FontRunLayout(HDC dc, std::u16string_view text, HFONT markFont)
      : dc_(dc), listFont_(static_cast<HFONT>(::GetCurrentObject(dc, OBJ_FONT))), markFont_(markFont) {
    ok_ = Lay(text);
  }
  ~FontRunLayout() {
    for (SCRIPT_CACHE& cache : caches_) ::ScriptFreeCache(&cache);
  }
  FontRunLayout(const FontRunLayout&) = delete;
  FontRunLayout& operator=(const FontRunLayout&) = delete;

  bool Ok() const { return ok_; }

  int Width() const {
    int width = 0;
    for (const Run& run : runs_) width += run.width;
    return width;
  }

  // Draws the runs left to right from x on baseline (the text alignment: TA_LEFT | TA_BASELINE).
  // Each run is drawn by the system from its characters, as it draws a text of one direction in
  // one font (its shapes and marks its own), where the layout places it.
  void Draw(int x, int baseline) {
    for (Run& run : runs_) {
      const Selection font(dc_, run.bracket ? markFont_ : listFont_);
      const UINT options = run.analysis.fRTL ? static_cast<UINT>(ETO_RTLREADING) : 0u;
      ::ExtTextOutW(dc_, x, baseline, options, nullptr, Wide(run.text), static_cast<UINT>(run.text.size()), nullptr);
      x += run.width;
    }
  }

 private:
  struct Run {
    std::u16string_view text;
    bool bracket = false;
    SCRIPT_ANALYSIS analysis{};
    std::vector<WORD> glyphs;
    std::vector<int> advances;
    std::vector<GOFFSET> offsets;
    int width = 0;
  };

  bool Lay(std::u16string_view text) {
    const int length = static_cast<int>(text.size());
    std::vector<SCRIPT_ITEM> items(static_cast<std::size_t>(length) + 2);
    int itemCount = 0;
    const SCRIPT_CONTROL control{};
    const SCRIPT_STATE state{};  // a left-to-right paragraph, as the list's
    if (FAILED(::ScriptItemize(Wide(text), length, static_cast<int>(items.size()) - 1, &control, &state,
                               items.data(), &itemCount))) {
      return false;
    }
    // The items, cut where the font changes.
    std::vector<Run> logical;
    for (int i = 0; i < itemCount; ++i) {
      const auto begin = static_cast<std::size_t>(items[static_cast<std::size_t>(i)].iCharPos);
      const auto end = static_cast<std::size_t>(items[static_cast<std::size_t>(i) + 1].iCharPos);
      for (std::size_t at = begin; at < end;) {
        const bool bracket = IsBracket(text[at]);
        std::size_t runEnd = at;
        while (runEnd < end && IsBracket(text[runEnd]) == bracket) ++runEnd;
        // Combining marks at the start of a run (after a character of another script, "£" and an
        // Arabic vowel sign) have nothing to sit on: they are a run of their own, measured as the
        // font draws them alone. Shaped with their script's rules, Wine's Uniscribe reads before
        // the run's first glyph to place them.
        std::size_t marksEnd = at;
        while (marksEnd < runEnd && StartsWithMark(text.substr(marksEnd, 1))) ++marksEnd;
        for (const auto& [from, to] : {std::pair{at, marksEnd}, std::pair{marksEnd, runEnd}}) {
          if (from == to) continue;
          Run run;
          run.text = text.substr(from, to - from);
          run.bracket = bracket && markFont_ != nullptr;
          run.analysis = items[static_cast<std::size_t>(i)].a;
          if (to == marksEnd) {
            run.analysis.eScript = SCRIPT_UNDEFINED;
            // A mark takes the direction of the character before it, whatever script it is of.
            if (!logical.empty()) {
              run.analysis.s.uBidiLevel = logical.back().analysis.s.uBidiLevel;
              run.analysis.fRTL = logical.back().analysis.fRTL;
            }
          }
          logical.push_back(std::move(run));
        }
        at = runEnd;
      }
    }
    if (logical.empty()) return true;
    std::vector<BYTE> levels;
    for (const Run& run : logical) levels.push_back(static_cast<BYTE>(run.analysis.s.uBidiLevel));
    std::vector<int> visualToLogical(logical.size());
    if (FAILED(::ScriptLayout(static_cast<int>(logical.size()), levels.data(), visualToLogical.data(),
                              nullptr))) {
      return false;
    }
    for (const int index : visualToLogical)
      runs_.push_back(std::move(logical[static_cast<std::size_t>(index)]));
    for (Run& run : runs_) {
      if (!Shape(run)) return false;
    }
    return true;
  }

  bool Shape(Run& run) {
    const Selection font(dc_, run.bracket ? markFont_ : listFont_);
    SCRIPT_CACHE* const cache = &caches_[run.bracket ? 1 : 0];
    const int length = static_cast<int>(run.text.size());
    std::vector<WORD> clusters(run.text.size());
    std::vector<SCRIPT_VISATTR> attributes;
    int room = length * 3 / 2 + 16;
    int count = 0;
    HRESULT result = E_FAIL;
    for (int attempt = 0; attempt < 8; ++attempt) {
      run.glyphs.resize(static_cast<std::size_t>(room));
      attributes.resize(static_cast<std::size_t>(room));
      result = ::ScriptShape(dc_, cache, Wide(run.text), length, room, &run.analysis, run.glyphs.data(),
                             clusters.data(), attributes.data(), &count);
      if (result == E_OUTOFMEMORY) {
        room *= 2;
      } else if (result == USP_E_SCRIPT_NOT_IN_FONT && run.analysis.eScript != SCRIPT_UNDEFINED) {
        run.analysis.eScript = SCRIPT_UNDEFINED;  // the font's default glyphs, as GDI draws them
      } else {
        break;
      }
    }
    if (FAILED(result)) return false;
    run.glyphs.resize(static_cast<std::size_t>(count));
    run.advances.resize(static_cast<std::size_t>(count));
    run.offsets.resize(static_cast<std::size_t>(count));
    ABC abc{};
    if (FAILED(::ScriptPlace(dc_, cache, run.glyphs.data(), count, attributes.data(), &run.analysis,
                             run.advances.data(), run.offsets.data(), &abc))) {
      return false;
    }
    run.width = abc.abcA + static_cast<int>(abc.abcB) + abc.abcC;
    return true;
  }

  HDC dc_;
  HFONT listFont_;
  HFONT markFont_;
  SCRIPT_CACHE caches_[2] = {nullptr, nullptr};  // the list's font, the mark font
  std::vector<Run> runs_;                        // in visual order
  bool ok_ = false;
};

bool NeedsMarkFont(std::u16string_view shown, HFONT markFont) {
  return markFont != nullptr && std::any_of(shown.begin(), shown.end(), IsBracket);
}

}  // namespace

int CellTextWidth(HDC dc, std::u16string_view shown, HFONT markFont) {
  if (IsComplex(shown)) {  // the width as laid out and shaped (GDI's extent may be the unshaped one)
    FontRunLayout layout(dc, shown, NeedsMarkFont(shown, markFont) ? markFont : nullptr);
    if (layout.Ok()) return layout.Width();
    return TextWidth(dc, shown);
  }
  if (!NeedsMarkFont(shown, markFont)) return TextWidth(dc, shown);
  int width = 0;
  ForEachFontRun(dc, shown, markFont, [&](std::u16string_view run) { width += TextWidth(dc, run); });
  return width;
}

bool CellCharacterWidths(HDC dc, std::u16string_view held, HFONT markFont, std::vector<double>& advances) {
  // What shows: the held text with each control character as its mark; where each held
  // character's shown units end.
  thread_local std::u16string shown;
  thread_local std::vector<std::size_t> ends;
  thread_local std::vector<int> extents;
  shown.clear();
  ends.clear();
  for (const char16_t c : held) {
    if (IsMarked(c, ListMarkForm)) {
      shown += ControlMarkUtf16(c, ListMarkForm);
    } else {
      shown.push_back(c);
    }
    ends.push_back(shown.size());
  }
  if (NeedsMarkFont(shown, markFont) || IsComplex(shown)) return false;
  extents.resize(shown.size());
  SIZE size{};
  if (!shown.empty() && !::GetTextExtentExPointW(dc, Wide(shown), static_cast<int>(shown.size()), 0, nullptr,
                                                 extents.data(), &size)) {
    return false;
  }
  advances.clear();
  int before = 0;
  for (const std::size_t end : ends) {
    const int after = end > 0 ? extents[end - 1] : 0;
    advances.push_back(after - before);
    before = after;
  }
  return true;
}

void DrawCellText(HDC dc, std::u16string_view shown, const RECT& cell, HFONT markFont) {
  if (NeedsMarkFont(shown, markFont)) {
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    // Where DrawText's vertical centring puts the line: half the cell less half the line.
    const int baseline = cell.top + (cell.bottom - cell.top) / 2 - metrics.tmHeight / 2 + metrics.tmAscent;
    const TextAlignment onBaseline(dc, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
    bool drawn = true;
    if (IsComplex(shown)) {
      FontRunLayout layout(dc, shown, markFont);
      if (layout.Ok()) {
        layout.Draw(cell.left, baseline);
      } else {
        drawn = false;
      }
    } else {
      int x = cell.left;
      ForEachFontRun(dc, shown, markFont, [&](std::u16string_view run) {
        ::TextOutW(dc, x, baseline, Wide(run), static_cast<int>(run.size()));
        x += TextWidth(dc, run);
      });
    }
    if (drawn) return;
  }
  RECT box = cell;
  ::DrawTextW(dc, Wide(shown), static_cast<int>(shown.size()), &box,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
}

}  // namespace tvl
