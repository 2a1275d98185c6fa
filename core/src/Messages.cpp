/*
 * Builds the German texts for failed file operations: a fixed phrase, followed where it helps by
 * the system's own words for the code. FileErrorText picks the phrase by kind of error and leaves
 * the joining to WithSystemWords.
 */
#include "tvl/Messages.h"

namespace tvl {
namespace {

constexpr std::string_view NotFoundText = "Datei nicht gefunden";

constexpr std::string_view CannotOpenText = "Datei kann nicht ge\xC3\xB6" "ffnet werden";

}  // namespace

std::string WithSystemWords(std::string_view text, SystemCode code) {
  std::string out(text);
  out += ": ";
  out += SystemWordsText(code);
  return out;
}

std::string FileErrorText(FileError error, SystemCode code) {
  switch (error) {
    case FileError::None: return {};
    case FileError::NotFound:
      // A code that itself means "no such file" would only repeat the phrase, so its words are
      // added for other codes alone.
      return SystemCodeIsNoSuchFile(code) ? std::string(NotFoundText) : WithSystemWords(NotFoundText, code);
    case FileError::AccessDenied: return WithSystemWords("Kein Zugriff auf die Datei", code);
    case FileError::Directory: return "Ist ein Verzeichnis";
    case FileError::NotRegularFile: return "Keine reguläre Datei";
    case FileError::InUse: return "Datei wird von einem anderen Programm verwendet";
    case FileError::OutOfMemory: return std::string(OutOfMemoryText);
    case FileError::Other: break;
  }
  return WithSystemWords(CannotOpenText, code);
}

std::string StreamOpenFailedText(SystemCode code) { return WithSystemWords(CannotOpenText, code); }

std::string SystemWordsText(SystemCode code) {
  std::string words = SystemCodeText(code);
  // Without system words the number still shows: code 5 gives "Fehler 5".
  return words.empty() ? "Fehler " + std::to_string(code) : words;
}


}  // namespace tvl
