#!/usr/bin/env bash
# Runs a command in a Windows build folder with Wine set up for it: slots of a Wine prefix, an X
# display (Xvfb) and a Wine server each, so that as many Wine programs run side by side without
# meeting (one window per display, one locale per prefix). The first slot's prefix is the build
# folder's own (made on first use, with the fonts of a Windows desktop), the others are copies of
# it. The command sees the first slot's WINEPREFIX and DISPLAY, TVL_WINE_SLOTS (the folder that
# names the slots) and TVL_WINE_SLOT_COUNT; the build folder's wine-slots.json, the resource file
# its CTest reads, names as many slots.
# Usage: wine-run.sh BUILD_DIR COMMAND [ARGUMENTS...]   (TVL_WINE_SLOT_COUNT: how many; 1 default)
set -euo pipefail
build=$(cd "$1" && pwd)
shift
export WINEDEBUG=-all PATH=/usr/lib/wine:$PATH
slots=${TVL_WINE_SLOT_COUNT:-1}
work=$(mktemp -d)
source "$(dirname "$0")/../tests/support/window_check.sh"
xvfbs=()
cleanup() {
  for ((k = 1; k <= slots; k++)); do
    [ -f "$work/slot-$k.env" ] && (source "$work/slot-$k.env" && wineserver -k 2>/dev/null || true)
  done
  for pid in "${xvfbs[@]}"; do
    XVFB_PID=$pid
    stop_xvfb
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Every Wine process of a slot sees its display, the first one included: a Wine server that
# started without a display never shows a window.
first=$build/wineprefix
for ((k = 1; k <= slots; k++)); do
  mkdir "$work/x$k"
  start_xvfb "$work/x$k" 1280x1024
  xvfbs+=("$XVFB_PID")
  prefix=$first
  [ "$k" -eq 1 ] || prefix=$build/wineprefix-$k
  printf 'export WINEPREFIX=%q DISPLAY=%q\n' "$prefix" "$DISPLAY" >"$work/slot-$k.env"
done

source "$work/slot-1.env"
WINEPREFIX=$first wineserver -k 2>/dev/null || true
if [ ! -f "$first/system.reg" ]; then
  wine64 wineboot -i >/dev/null 2>&1
  # A crash prints its trace and ends the program instead of waiting in a dialog; windows get
  # Wine's own frames (no window manager here), which also close at once.
  wine64 reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  wineserver -w
fi
# The fonts of a Windows desktop (Tahoma, Marlett), from Debian's fonts-wine, where Windows keeps
# them: Wine reads the prefix's font folder.
cp -n /usr/share/wine/fonts/*.ttf "$first/drive_c/windows/Fonts/" 2>/dev/null || true

# One server per slot for the whole command: a cold server per test costs seconds, and a server
# that lingers holds the tests' output open.
resources=""
for ((k = 1; k <= slots; k++)); do
  (
    source "$work/slot-$k.env"
    if [ "$k" -gt 1 ]; then
      wineserver -k 2>/dev/null || true
      rm -rf "$WINEPREFIX"
      cp -a "$first" "$WINEPREFIX"
    fi
    wineserver -p 120
    wine64 cmd /c exit >/dev/null 2>&1 </dev/null || true
  )
  resources+="${resources:+,}{\"id\":\"$k\",\"slots\":1}"
done
printf '{"version":{"major":1,"minor":0},"local":[{"wine":[%s]}]}\n' "$resources" >"$build/wine-slots.json"
export TVL_WINE_SLOTS=$work TVL_WINE_SLOT_COUNT=$slots
(cd "$build" && "$@")
