#include "GlyphTable.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace tvl {
namespace {

// Whether the text layout draws c as a glyph of its own at its own advance, left to right,
// whatever stands beside it: no format character (the soft hyphen, zero-width characters,
// direction marks), no combining mark, nothing of a right-to-left script or of a script that the
// layout shapes.
bool DrawnAlone(char16_t c) {
  const QChar ch(c);
  switch (ch.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return false;
    default: break;
  }
  switch (ch.script()) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic: break;
    default: return false;
  }
  switch (ch.direction()) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirON:
    case QChar::DirWS: return true;
    default: return false;
  }
}

}  // namespace

GlyphTable::GlyphTable(const QFont& font) : font_(font), raw_(QRawFont::fromFont(font)) {
  // The line as the text layout of the item views makes it, so that a glyph run sits where a laid
  // out text would.
  QTextLayout layout(QStringLiteral("Ag"), font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(1000);
  layout.endLayout();
  lineHeight_ = line.height();
  ascent_ = line.ascent();

  run_.setRawFont(raw_);
  if (const Glyph* dots = Find(u'\u2026')) ellipsis_ = dots->advance;
}

const GlyphTable::Glyph* GlyphTable::Find(char16_t c) const {
  std::unique_ptr<Page>& page = pages_[c >> 8];
  if (!page) page = std::make_unique<Page>();
  Glyph& glyph = (*page)[c & 0xFF];
  if (!glyph.known) {
    glyph.known = true;
    const QChar ch(c);
    int found = 1;
    QPointF advance;
    // One character of the basic plane that the layout draws alone (a lone surrogate has no glyph
    // of its own; a character that the layout treats otherwise counts as one without a glyph).
    if (raw_.isValid() && DrawnAlone(c) && raw_.glyphIndexesForChars(&ch, 1, &glyph.index, &found) &&
        found == 1 && glyph.index != 0 && raw_.advancesForGlyphIndexes(&glyph.index, &advance, 1)) {
      glyph.advance = advance.x();
      glyph.ink = raw_.boundingRect(glyph.index);
    } else {
      glyph.index = 0;
    }
  }
  return glyph.index != 0 ? &glyph : nullptr;
}

bool GlyphTable::Lay(std::u16string_view text, std::vector<double>& advances) const {
  advances.clear();
  indexes_.clear();
  positions_.clear();
  inks_.clear();
  firstGlyph_.clear();
  qreal x = 0;
  const auto add = [this, &x](const Glyph& glyph) {
    indexes_.push_back(glyph.index);
    positions_.emplace_back(x, 0);
    inks_.push_back(glyph.ink);
    x += glyph.advance;
    return glyph.advance;
  };
  for (const char16_t c : text) {
    firstGlyph_.push_back(indexes_.size());
    double advance = 0;
    if (IsControlCharacter(c)) {
      for (const char16_t m : ControlMarkUtf16(c, ListMarkForm)) {
        const Glyph* glyph = Find(m);
        if (glyph == nullptr) return false;
        advance += add(*glyph);
      }
    } else {
      const Glyph* glyph = Find(c);
      if (glyph == nullptr) return false;
      advance = add(*glyph);
    }
    advances.push_back(advance);
    lastEnd_ = x;
  }
  firstGlyph_.push_back(indexes_.size());
  return true;
}

void GlyphTable::KeepLaid(std::size_t begin, std::size_t front, std::size_t back) const {
  const Glyph* dots = Find(u'\u2026');  // REQUIRES: HasEllipsis()
  kept_.assign(indexes_.begin() + static_cast<std::ptrdiff_t>(firstGlyph_[begin]),
               indexes_.begin() + static_cast<std::ptrdiff_t>(firstGlyph_[front]));
  if (dots != nullptr) kept_.push_back(dots->index);
  kept_.insert(kept_.end(), indexes_.begin() + static_cast<std::ptrdiff_t>(firstGlyph_[back]),
               indexes_.begin() + static_cast<std::ptrdiff_t>(firstGlyph_.back()));
  // The positions again, from the advances of the glyphs kept.
  std::vector<QPointF> positions;
  positions.swap(positions_);
  positions_.clear();
  qreal x = 0;
  const auto place = [&](std::size_t from, std::size_t to) {
    for (std::size_t g = from; g < to; ++g) {
      positions_.emplace_back(x, 0);
      x += (g + 1 < positions.size() ? positions[g + 1].x() : lastEnd_) - positions[g].x();
    }
  };
  place(firstGlyph_[begin], firstGlyph_[front]);
  if (dots != nullptr) {
    positions_.emplace_back(x, 0);
    x += dots->advance;
  }
  place(firstGlyph_[back], firstGlyph_.back());
  indexes_.swap(kept_);
  std::vector<QRectF> inks;
  inks.swap(inks_);
  inks_.assign(inks.begin() + static_cast<std::ptrdiff_t>(firstGlyph_[begin]),
               inks.begin() + static_cast<std::ptrdiff_t>(firstGlyph_[front]));
  if (dots != nullptr) inks_.push_back(dots->ink);
  inks_.insert(inks_.end(), inks.begin() + static_cast<std::ptrdiff_t>(firstGlyph_[back]),
               inks.begin() + static_cast<std::ptrdiff_t>(firstGlyph_.back()));
}

QRectF GlyphTable::LaidInk() const {
  if (inks_.empty()) return {};
  qreal left = 0, top = 0, right = 0, bottom = 0;
  for (std::size_t g = 0; g < inks_.size(); ++g) {
    const QRectF& ink = inks_[g];
    const qreal x = positions_[g].x();
    left = std::min(left, x + ink.left());
    right = std::max(right, x + ink.right());
    top = std::min(top, ink.top());
    bottom = std::max(bottom, ink.bottom());
  }
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void GlyphTable::DrawLaid(QPainter& painter, QPointF origin) const {
  if (indexes_.empty()) return;
  run_.setRawData(indexes_.data(), positions_.data(), static_cast<int>(indexes_.size()));
  painter.drawGlyphRun(origin, run_);
}

}  // namespace tvl
