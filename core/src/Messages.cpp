#include "tvl/Messages.h"

namespace tvl {
namespace {

std::string WithSystemWords(std::string_view text, SystemCode code) {
  std::string out(text);
  out += ": ";
  out += SystemCodeText(code);
  return out;
}

}  // namespace

std::string FileErrorText(FileError error, SystemCode code) {
  switch (error) {
    case FileError::None: return {};
    case FileError::NotFound: return "Datei nicht gefunden";
    case FileError::AccessDenied: return WithSystemWords("Kein Zugriff auf die Datei", code);
    case FileError::Directory: return "Ist ein Verzeichnis";
    case FileError::NotRegularFile: return "Keine reguläre Datei";
    case FileError::InUse: return "Datei wird von einem anderen Programm verwendet";
    case FileError::OutOfMemory: return std::string(OutOfMemoryText);
    case FileError::Other: break;
  }
  return WithSystemWords("Datei kann nicht geöffnet werden", code);
}

std::string StreamOpenFailedText(SystemCode code) { return WithSystemWords("Datei kann nicht geöffnet werden", code); }

std::string OutputFailedText(SystemCode code) { return WithSystemWords("Datei kann nicht angelegt werden", code); }

std::string StreamReadFailedText(SystemCode code) { return WithSystemWords("Lesen fehlgeschlagen", code); }

std::string LogReadFailedText(SystemCode code) { return WithSystemWords("Lesefehler", code); }

}  // namespace tvl
