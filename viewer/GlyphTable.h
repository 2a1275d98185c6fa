// A font's glyph and advance for each character that the list's texts hold, so that a cell is
// measured by adding advances and drawn as one glyph run, without laying its text out or shaping
// it. The texts come from one code page (plus the marks of control characters and the ellipsis):
// a few hundred characters cover them all, a few thousand in a double-byte page, and a glyph is
// looked up when its character is first met. What the table drops is kerning, which the Windows
// list control does not apply either.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QPointF>
#include <QRectF>
#include <QRawFont>
#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "tvl/ControlMarks.h"

class QPainter;

namespace tvl {

class GlyphTable {
 public:
  // A table for font; each character's glyph is looked up when it is first asked for.
  explicit GlyphTable(const QFont& font);

  const QFont& Font() const { return font_; }
  // The height and ascent of a line of text in the font, as Qt's text layout gives them.
  qreal LineHeight() const { return lineHeight_; }
  qreal Ascent() const { return ascent_; }

  // Lays text out, its control characters shown as the list's marks: the advance of each of its
  // characters (of a control character, its mark's) into advances, and its glyph run for DrawLaid.
  // False when not every character has a glyph here (the text then needs the font's fallbacks:
  // lay it out as usual), or when one is a character that the text layout does not draw on its
  // own, left to right, at its advance (a soft hyphen, a combining mark, right-to-left or shaped
  // scripts): such a text is laid out as usual too.
  bool Lay(std::u16string_view text, std::vector<double>& advances) const;
  // Keeps of the text last laid out its characters [begin, front), "…" and [back, end), as a
  // shortened text shows (ColumnLayout.h: CutForCell).
  void KeepLaid(std::size_t begin, std::size_t front, std::size_t back) const;
  // Draws the text last laid out with its baseline starting at origin, in the painter's pen.
  void DrawLaid(QPainter& painter, QPointF origin) const;
  // Where the ink of the text last laid out (or kept) lies, its baseline starting at (0, 0): a
  // glyph's outline may reach beyond the line (accents above capitals, as DejaVu Serif has them).
  QRectF LaidInk() const;
  // Whether the font has "…", and its advance.
  bool HasEllipsis() const { return Find(u'\u2026') != nullptr; }
  double Ellipsis() const { return ellipsis_; }

 private:
  struct Glyph {
    bool known = false;  // looked up
    quint32 index = 0;   // 0: the font has no glyph for the character
    qreal advance = 0;
    QRectF ink;  // the outline's bounds, its origin at (0, 0)
  };
  using Page = std::array<Glyph, 256>;

  // The glyph of c, or null when the font has none.
  const Glyph* Find(char16_t c) const;

  QFont font_;
  QRawFont raw_;
  qreal lineHeight_ = 0;
  qreal ascent_ = 0;
  double ellipsis_ = 0;
  mutable std::array<std::unique_ptr<Page>, 256> pages_;  // by the high byte of the code unit
  mutable std::vector<quint32> indexes_;                  // the glyph run last laid out
  mutable std::vector<QPointF> positions_;
  mutable std::vector<QRectF> inks_;                      // of each glyph laid out
  mutable std::vector<std::size_t> firstGlyph_;  // of each character laid out, and one past the last
  mutable std::vector<quint32> kept_;
  mutable qreal lastEnd_ = 0;  // where the text last laid out ends
  mutable QGlyphRun run_;
};

}  // namespace tvl
