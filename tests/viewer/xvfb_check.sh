#!/usr/bin/env bash
# The viewer in a real X window: start it, Ctrl+O, take a picture of the open dialog, type the
# sample's path, Enter, take a picture of the window, Alt+F4; expect exit status 0 and no settings
# written to a fresh config folder. The two pictures are the README's (window.png, open-dialog.png),
# so they always show the viewer as it is.
# Usage: xvfb_check.sh VIEWER SAMPLE SHOT_DIR
# Starts its own Xvfb.
set -euo pipefail
viewer=$1 sample=$2 shots=$3
unset QT_QPA_PLATFORM
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work
mkdir "$work/config" "$work/Benutzer" "$work/Protokolle"
export XDG_CONFIG_HOME=$work/config HOME=$work/Benutzer LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8
# The dialog lists this folder: one log with a fixed date, so that the picture stays the same.
cp "$sample" "$work/Protokolle/sample.TVL"
touch -d '2024-03-15 14:32' "$work/Protokolle/sample.TVL" "$work/Protokolle"
mkdir -p "$shots"

source "$(dirname "$0")/../support/window_check.sh"
XVFB_PID=""
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work"

(cd "$work/Protokolle" && exec "$viewer" ignored-argument.TVL) &
pid=$!

win=$(wait_for_window 'Tarvok Install Protokollbetrachter')
xdotool windowfocus --sync "$win"
xdotool key ctrl+o
dlg=$(wait_for_window 'ffnen')
xdotool windowfocus --sync "$dlg"
sleep 0.5  # the folder listing fills in
import -window "$dlg" "$shots/open-dialog.png"
xdotool type --delay 5 "$work/Protokolle/sample.TVL"
xdotool key Return
sleep 1
import -window "$win" "$shots/window.png"

close_with_alt_f4 "$pid" "$win"
pid=""
for shot in window open-dialog; do
  [ -s "$shots/$shot.png" ] || { echo "no picture $shot.png"; exit 1; }
done
written=$(find "$work/config" -mindepth 1)
[ -z "$written" ] || { echo "the viewer wrote settings: $written"; exit 1; }
echo "real window: opened $sample, pictures in $shots, exit status 0"
