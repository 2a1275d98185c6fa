/*
 * Builds a fixed list of log entries in memory, puts a header with their count in front, and wraps
 * the result as a file. SampleFile calls SampleContent, so the same content can be had bare or
 * wrapped.
 */
#include "SampleLog.h"

#include <cstring>

namespace tvl::testing {

// Texts are Windows-1252: \xFC is "ü", \xF6 "ö", \xDF "ß", \xE4 "ä".
Bytes SampleContent() {
  // The l after \xFC is no hex digit, so the escape ends there. Before a letter from a to f the
  // literal has to be split, as after \xDF below, or the letter joins the escape.
  const std::string base = "C:\\Programme\\M\xFCller Software\\Lagerverwaltung";
  const std::string regBase = "HKEY_LOCAL_MACHINE\\SOFTWARE\\M\xFCller Software\\Lagerverwaltung";
  const std::string userBase = "HKEY_CURRENT_USER\\Software\\M\xFCller Software\\Lagerverwaltung";
  // The backup dates count days, the fraction being the time: .60555555556 of 24 hours is 14:32.
  const std::vector<TLogEntry> entries = {
      MakeEntry(lkInstallBegin, "3.2.0.118", 0, "Lagerverwaltung Pro 3.2 (Update)"),
      MakeEntry(lkDirCreated, base),
      MakeEntry(lkDirCreated, base + "\\Hilfe"),
      MakeEntry(lkFileCreated, base + "\\Lager.exe"),
      MakeEntry(lkFileCreated, base + "\\Hilfe\\Benutzerhandbuch.chm"),
      MakeFileBackup("C:\\Windows\\System32\\msvbvm60.dll", 45366.60555555556, 1386496),
      MakeFileBackup(base + "\\Stammdaten.mdb", 45232.37847222222, 2457600),
      MakeEntry(lkOcxRegistered, "C:\\Windows\\System32\\MSCOMCTL.OCX"),
      MakeEntry(lkRegKeyCreated, regBase),
      MakeEntry(lkRegValueSet, regBase + "\\Installationspfad", 0, base),
      MakeEntry(lkRegValueSet, regBase + "\\Sprache", 0, "Deutsch (\xD6sterreich)"),
      MakeRegBackup(userBase + "\\Fenstergr\xF6\xDF"
                               "e",
                    4, 1024, ""),
      MakeRegBackup(userBase + "\\Letzte Datenbank", 1, 0, "D:\\Daten\\Lager 2023.mdb"),
      MakeEntry(lkVariableValue, "ZIELVERZEICHNIS", 0, base),
      MakeEntry(lkVariableValue, "NEUSTART_ERFORDERLICH", 0),
      MakeEntry(lkVariableValue, "FREIER_SPEICHER_KB", 18874368),
      MakeEntry(7, "Zusatzdaten f\xFCr Setup 4.x", 42),
      MakeEntry(lkInstallEnd, "3.2.0.118", 0, "Installation erfolgreich beendet"),
  };
  TLogHeader header;
  // Bytes not set below stay zero, so that every run gives the same header.
  std::memset(&header, 0, sizeof header);
  // Taken from the list, here 18, so it follows when entries are added.
  header.EntryCount = static_cast<std::int32_t>(entries.size());
  return BuildContent(header, entries);
}

// Only the wrapping is chosen here.
Bytes SampleFile() {
  Envelope env;
  env.level = 3;
  env.blocks = Blocks::Dynamic;
  return Wrap(SampleContent(), env);
}

}  // namespace tvl::testing
