#!/usr/bin/env bash
# The Windows viewer in a real window under Wine, for a German user: start it, Ctrl+O, the dialog
# comes up in German ("Öffnen"), type the sample's path, Enter, take pictures of the dialog and of
# the window, Alt+F4, and expect exit status 0.
# Usage: wine_window_check.sh TVLVIEW_EXE SAMPLE SHOT_DIR LOCPATH
# Needs DISPLAY and WINEPREFIX (scripts/wine-ctest.sh provides both).
set -euo pipefail
viewer=$1 sample=$2 shots=$3 locpath=$4
export PATH=/usr/lib/wine:$PATH WINEDEBUG=-all LOCPATH=$locpath
export LC_ALL=de_DE.UTF-8
mkdir -p "$shots"
work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/../support/window_check.sh"

cp "$sample" "$work/sample.TVL"
windows_path=$(wine64 winepath -w "$work/sample.TVL" 2>/dev/null | tr -d '\r')
(cd "$work" && exec wine64 "$viewer" ignored-argument.TVL) &
pid=$!

win=$(wait_for_window '^Tarvok Install Protokollbetrachter$')
xdotool windowfocus --sync "$win"
xdotool key ctrl+o
dlg=$(wait_for_window 'ffnen')  # "Öffnen": the German dialog
xdotool windowfocus --sync "$dlg"
sleep 0.5
import -window "$dlg" "$shots/windows-open-dialog.png"
xdotool type --delay 5 "$windows_path"
xdotool key Return
sleep 1
import -window "$win" "$shots/windows-window.png"

close_with_alt_f4 "$pid" "$win"
pid=""
for shot in windows-window windows-open-dialog; do
  [ -s "$shots/$shot.png" ] || { echo "no picture $shot.png"; exit 1; }
done
echo "real window under Wine: opened $windows_path, pictures in $shots, exit status 0"
