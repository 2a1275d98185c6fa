// The programs' words for what went wrong that more than one place says: the loader, tvldump and
// both viewers take them from here. A text with one use stays beside it (WithSystemWords puts it
// together with what the system said). German, UTF-8. What the
// system said (a SystemCode) comes from the system seam; how the programs put it is decided here.
#pragma once

#include <string>
#include <string_view>

#include "tvl/System.h"

namespace tvl {

// Memory ran out, wherever it did.
inline constexpr std::string_view OutOfMemoryText = "Zu wenig Arbeitsspeicher";
// A failure that brought no text of its own (lists/FailureMessage.h).
inline constexpr std::string_view UnknownFailureText = "Unbekannter Fehler";

// The system's words for code, or "Fehler N" where it has none.
std::string SystemWordsText(SystemCode code);
// A program's text and then what the system said, as every message puts them: "text: words".
std::string WithSystemWords(std::string_view text, SystemCode code);

// Why a file could not be looked up or opened for reading.
std::string FileErrorText(FileError error, SystemCode code);
// A file named for reading as a stream (a list of names) that could not be opened.
std::string StreamOpenFailedText(SystemCode code);

}  // namespace tvl
