// How both viewers lay out the list: the list's width shared out among the columns "Aktion",
// "Daten (1)" and "Daten (2)", and what a data cell shows of a text that is too wide for it. The
// share-out depends on the width and on what the list's font needs for the longest action text,
// never on the rows, so a rebuild never changes the widths.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvl {

// "Aktion" gets actionNeed, but never more than two fifths of width; "Daten (1)" and "Daten (2)"
// share the rest equally (the second takes the odd pixel). The three add up to width (0 for a
// negative width).
std::array<int, 3> ShareOutColumns(int width, int actionNeed);

// Every action text that DescribeEntry can give whose width can be the widest: the fixed captions
// and "Unbekannte Daten, Code -2147483648". Windows-1252. A viewer measures these in its font.
const std::vector<std::string_view>& WidestActionTexts();

// What a data cell with width pixels of room shows of text; measure gives the width of a piece of
// text in the cell's font (it must not shrink as a piece grows). A piece fits when it is no wider
// than width, its width taken as measured, fractions included (as a style decides whether to elide
// a line: by its natural width). A text that fits shows whole. A text with a backslash keeps
// everything from its last backslash on whole, with as much of its beginning as fits before "…"
// ("C:\Program…\Stammdaten.mdb", "HKEY_CURR…\Fenstergröße"), as Windows shortens paths; when not
// even "…" and that end fit, the part after the last backslash (the file or key name) is
// shortened in its middle. Any other text is shortened in its middle: as many characters from
// both ends as fit around "…", the beginning taking the odd one. A pair of surrogates is never cut
// apart.
std::u16string ShortenForCell(std::u16string_view text, double width,
                              const std::function<double(std::u16string_view)>& measure);

// The same for a font in which a text is as wide as the advances of its characters add up to:
// advances[i] is the width of text[i] (of what shows for it) and ellipsis that of "…". The same
// rule with no text made and measured for each try. REQUIRES: advances.size() == text.size().
std::u16string ShortenForCell(std::u16string_view text, double width, std::span<const double> advances,
                              double ellipsis);

// Where that shortening cuts text: nowhere (whole), or it keeps text[begin, front), "…" and
// text[back, end). For a caller that measures the pieces otherwise or keeps what it laid out.
struct CellCut {
  bool whole = true;
  std::size_t begin = 0, front = 0, back = 0;
};
CellCut CutForCell(std::u16string_view text, double width, std::span<const double> advances,
                   double ellipsis);
// text as a cut keeps it.
std::u16string CutText(std::u16string_view text, const CellCut& cut);

}  // namespace tvl
