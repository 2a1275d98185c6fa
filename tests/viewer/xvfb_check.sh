#!/usr/bin/env bash
# The viewer in a real X window: start it, Ctrl+O, type the sample's path, Enter, take a
# screenshot, Alt+F4, and expect exit status 0.
# Usage: xvfb_check.sh VIEWER SAMPLE SCREENSHOT   (run under xvfb-run)
set -euo pipefail
viewer=$1 sample=$2 shot=$3
unset QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=$(mktemp -d)

"$viewer" ignored-argument.TVL &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

win=""
for _ in $(seq 100); do
  win=$(xdotool search --onlyvisible --name 'Tarvok Install Protokollbetrachter' 2>/dev/null | head -n1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "viewer window did not appear"; exit 1; }

xdotool windowfocus --sync "$win"
xdotool key ctrl+o
dlg=""
for _ in $(seq 100); do
  dlg=$(xdotool search --onlyvisible --name 'ffnen' 2>/dev/null | head -n1 || true)
  [ -n "$dlg" ] && break
  sleep 0.1
done
[ -n "$dlg" ] || { echo "file dialog did not appear"; exit 1; }
xdotool windowfocus --sync "$dlg"
xdotool type --delay 5 "$sample"
xdotool key Return
sleep 1
import -window root "$shot"

xdotool windowfocus --sync "$win"
xdotool key alt+F4
status=0
for _ in $(seq 100); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
if kill -0 $pid 2>/dev/null; then echo "viewer did not end on Alt+F4"; exit 1; fi
wait $pid || status=$?
trap - EXIT
[ "$status" -eq 0 ] || { echo "viewer exit status $status"; exit 1; }
[ -s "$shot" ] || { echo "no screenshot"; exit 1; }
echo "real window: opened $sample, screenshot $shot, exit status 0"
