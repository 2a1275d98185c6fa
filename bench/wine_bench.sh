#!/usr/bin/env bash
# Runs the Windows viewer's benchmark (tvlwinbench.exe) under Wine, with an X display of its own,
# in the Wine prefix of the Windows build folder; prints what it prints.
# Usage: wine_bench.sh BUILD_WIN [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-30}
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
wineserver -k 2>/dev/null || true
[ -f "$WINEPREFIX/system.reg" ] || { wine64 wineboot -i >/dev/null 2>&1; wineserver -w; }
cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
wineserver -p 60
wine64 cmd /c exit >/dev/null 2>&1 </dev/null || true
wine64 "$build/bench/tvlwinbench.exe" "$runs" </dev/null
