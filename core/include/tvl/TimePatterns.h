// Reading the character between hours and minutes out of the two kinds of time format that
// systems give: Windows' patterns and POSIX strftime formats. Kept apart from the system layer so
// that both can be checked on any system.
#pragma once

#include <optional>
#include <string_view>

namespace tvl {

// The character between the hour and minute fields of a time pattern in the letters Windows and
// Qt use ("HH:mm" gives ':', "H.mm" gives '.'; text in single quotes is skipped). Nothing when
// there is no such single character (or it is a letter, digit or quote).
std::optional<char32_t> TimeSeparatorOfPattern(std::u16string_view pattern);

// The same for a strftime format as POSIX locales give it, in UTF-8 ("%H:%M:%S", "%H.%M.%S", "%T",
// "%r"). ampmFormat stands in for "%r".
std::optional<char32_t> TimeSeparatorOfStrftime(std::string_view format,
                                                std::string_view ampmFormat = "%I:%M:%S %p");

}  // namespace tvl
