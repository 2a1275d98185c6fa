#!/usr/bin/env bash
# Runs a command in a Windows build folder with Wine set up for it: the Wine prefix of that folder
# (made on first use, with the fonts of a Windows desktop), an X display of its own (Xvfb) for the
# windows, and one Wine server for the whole command.
# Usage: wine-run.sh BUILD_DIR COMMAND [ARGUMENTS...]
set -euo pipefail
build=$(cd "$1" && pwd)
shift
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all PATH=/usr/lib/wine:$PATH
work=$(mktemp -d)
source "$(dirname "$0")/../tests/support/window_check.sh"
XVFB_PID=""
cleanup() {
  wineserver -k 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work" 1280x1024
# Every Wine process of the run sees this display, the first one included: a Wine server that
# started without a display never shows a window.
wineserver -k 2>/dev/null || true
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wine64 wineboot -i >/dev/null 2>&1
  # A crash prints its trace and ends the program instead of waiting in a dialog; windows get
  # Wine's own frames (no window manager here), which also close at once.
  wine64 reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  wineserver -w
fi
# The fonts of a Windows desktop (Tahoma, Marlett), from Debian's fonts-wine, where Windows keeps
# them: Wine reads the prefix's font folder.
cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
# One server for the whole command: a cold server per test costs seconds, and a server that
# lingers holds the tests' output open.
wineserver -p 120
wine64 cmd /c exit >/dev/null 2>&1 </dev/null || true
(cd "$build" && "$@")
