// How both viewers share the list's width out among the columns "Aktion", "Daten (1)" and
// "Daten (2)". The rule depends on the width and on what the list's font needs for the longest
// action text, never on the rows, so a rebuild never changes the widths.
#pragma once

#include <array>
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

}  // namespace tvl
