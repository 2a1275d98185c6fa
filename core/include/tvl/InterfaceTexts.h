/* The programs' interface texts, each written once: both viewers and tvldump take them from here,
   the Windows resource scripts include this file, and the build reads it for the files it makes
   (the desktop entry, the AppStream data, the manifests, the MSI). German, UTF-8. Plain macros of
   string literals, so that a resource script and a wide string (L"" TVL_TITLE) take them as they
   are; the build reads each "#define NAME "text"" line. */
#ifndef TVL_INTERFACE_TEXTS_H
#define TVL_INTERFACE_TEXTS_H

/* The program's name: the window's title, the caption of its message boxes, the menu entry. */
#define TVL_TITLE "Tarvok Install Protokollbetrachter"
/* What it does, in one line: the comment of its menu entry and its shortcut. */
#define TVL_COMMENT "Zeigt Tarvok Install Protokolle (*.TVL) an"
/* tvldump's name in the Windows version information and manifest. */
#define TVL_DUMP_TITLE "Tarvok Install Protokoll-Ausgabe"
/* Who publishes both programs: the version information's copyright, the MSI's manufacturer, the
   AppStream data's developer. */
#define TVL_PUBLISHER "Die Entwickler von tvlview"

/* The list's columns (and tvldump's CSV header). */
#define TVL_COLUMN_ACTION "Aktion"
#define TVL_COLUMN_DATA1 "Daten (1)"
#define TVL_COLUMN_DATA2 "Daten (2)"

/* The menu, with the names of the keys that Windows shows beside an entry. */
#define TVL_MENU_FILE "&Datei"
#define TVL_MENU_OPEN "Ö&ffnen"
#define TVL_MENU_OPEN_KEY "Strg+O"
#define TVL_MENU_EXIT "&Beenden"
#define TVL_MENU_EXIT_KEY "Alt+F4"

/* The open dialog's filter: "description|pattern". */
#define TVL_LOG_FILTER "Tarvok Install Protokolle (*.TVL)|*.TVL"

#endif
