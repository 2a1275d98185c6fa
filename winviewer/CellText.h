// A cell's text, measured and drawn as the system lays it out. Where the list's font lacks the
// brackets of the marks, they come from a font of their own: the text is then laid out run by
// run with Uniscribe (bidirectional order, shaping and mirroring over the whole text, each run
// shaped in its font), so that right-to-left and complex scripts beside a mark read as they do
// in text the system draws in one font.
#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

namespace tvl {

// The width of shown as DrawCellText draws it (a right-to-left or shaped text as laid out and
// shaped), with the marks' brackets in markFont where that is not null. REQUIRES: the list's font
// selected into dc.
int CellTextWidth(HDC dc, std::u16string_view shown, HFONT markFont);

// The width of each character of held, the text a cell holds, as what shows for it (a control
// character's mark) adds to the shown text's width, into advances: where that text is laid out
// character after character in one font, as GDI adds up advances. False (advances unspecified)
// where it is not: right-to-left or shaped text, marks whose brackets come from markFont. One call
// to the system for the whole text. REQUIRES: the list's font selected into dc.
bool CellCharacterWidths(HDC dc, std::u16string_view held, HFONT markFont, std::vector<double>& advances);

// Draws shown left-aligned and centred in cell, the brackets of the marks in markFont where that
// is not null. REQUIRES: the list's font selected into dc.
void DrawCellText(HDC dc, std::u16string_view shown, const RECT& cell, HFONT markFont);

}  // namespace tvl
