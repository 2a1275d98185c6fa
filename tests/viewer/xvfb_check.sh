#!/usr/bin/env bash
# The viewer in a real X window: start it, Ctrl+O, take a picture of the open dialog, type the
# sample's path, Enter, take a picture of the window, Alt+F4; expect exit status 0 and no settings
# written to a fresh config folder. The two pictures are the README's (window.png, open-dialog.png),
# so they always show the viewer as it is.
# Usage: xvfb_check.sh VIEWER SAMPLE SHOT_DIR
# Starts its own Xvfb on a free display (Xvfb picks it and reports it through -displayfd).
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

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

# Prints the id of the first visible window whose name matches, waiting up to 10 s.
wait_for_window() {
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "window '$1' did not appear" >&2
  return 1
}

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

xdotool windowfocus --sync "$win"
xdotool key alt+F4
for _ in $(seq 100); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
if kill -0 $pid 2>/dev/null; then echo "viewer did not end on Alt+F4"; exit 1; fi
status=0
wait $pid || status=$?
pid=""
[ "$status" -eq 0 ] || { echo "viewer exit status $status"; exit 1; }
for shot in window open-dialog; do
  [ -s "$shots/$shot.png" ] || { echo "no picture $shot.png"; exit 1; }
done
written=$(find "$work/config" -mindepth 1)
[ -z "$written" ] || { echo "the viewer wrote settings: $written"; exit 1; }
echo "real window: opened $sample, pictures in $shots, exit status 0"
