#!/usr/bin/env bash
# Runs the tests of a Windows build folder under Wine, in a Wine prefix of that folder.
# Usage: wine-ctest.sh BUILD_DIR [ctest arguments]
set -euo pipefail
build=$(cd "$1" && pwd)
shift
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all PATH=/usr/lib/wine:$PATH
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wine64 wineboot -i >/dev/null 2>&1
  # A crash prints its trace and ends the program instead of waiting in a dialog.
  wine64 reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wineserver -w
fi
# One server for the whole run: a cold server per test costs seconds, and a server that lingers
# holds the tests' output open.
wineserver -p 120
wine64 cmd /c exit >/dev/null 2>&1 </dev/null || true
status=0
(cd "$build" && ctest --output-on-failure --timeout 300 "$@") || status=$?
wineserver -k || true
exit "$status"
