// Visible marks for control characters, for places that show text to a person and have no escape
// of their own: the lists of both viewers and tvldump's CSV. A mark is made of characters that no
// text of a Windows code page of ours holds but in UTF-8, so a mark in a text from a log always
// stands for a control. Two forms:
//
//   Pictures (tvldump's CSV, where a spreadsheet cell shows them at its own size):
//     U+0000 ... U+001F  ->  the control picture U+2400 ... U+241F  (line feed: U+240A)
//     U+007F (DEL)       ->  U+2421
//     U+0080 ... U+009F  ->  U+27E8, two upper-case hex digits, U+27E9   (U+0081: "⟨81⟩")
//   Hex (the lists of both viewers, ListMarkForm):
//     every control      ->  U+27E8, two upper-case hex digits, U+27E9   (line feed: "⟨0A⟩")
//     U+2028, U+2029     ->  U+27E8, four upper-case hex digits, U+27E9  ("⟨2028⟩")
// A list row is one line: the line and paragraph separators, at which a text layout starts a new
// line, are marked in the lists too (tvldump's outputs keep them as they are).
#pragma once

#include <string>
#include <string_view>

namespace tvl {

// C0 controls, DEL and C1 controls.
constexpr bool IsControlCharacter(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

// The line and paragraph separators.
constexpr bool IsLineSeparator(char32_t c) { return c == 0x2028 || c == 0x2029; }

enum class MarkForm { Pictures, Hex };

// The form both viewers' lists show: the brackets read at any size in any font, where the control
// pictures of the fonts that have them are specks at a list's size.
inline constexpr MarkForm ListMarkForm = MarkForm::Hex;

// Whether form marks c: every form a control character, the Hex form a line separator too.
constexpr bool IsMarked(char32_t c, MarkForm form) {
  return IsControlCharacter(c) || (form == MarkForm::Hex && IsLineSeparator(c));
}

// The mark of a character. REQUIRES: IsMarked(c, form); for ControlMarkUtf8, IsControlCharacter(c).
std::u16string_view ControlMarkUtf16(char32_t c, MarkForm form = MarkForm::Pictures);
std::string_view ControlMarkUtf8(char32_t c);

// text with every character that form marks replaced by its mark.
std::u16string WithControlMarks(std::u16string_view text, MarkForm form = MarkForm::Pictures);

// The brackets of the Hex form and of a C1 control's mark.
inline constexpr char16_t MarkOpen = 0x27E8, MarkClose = 0x27E9;

}  // namespace tvl
