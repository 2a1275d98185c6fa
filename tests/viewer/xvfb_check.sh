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

# Opens file $2 in viewer window $1 through Ctrl+O and the dialog, as a person types it; with $3,
# a picture of the dialog goes there first.
open_with_dialog() {
  local dlg
  xdotool windowfocus --sync "$1"
  xdotool key ctrl+o
  dlg=$(wait_for_window 'ffnen')
  xdotool windowfocus --sync "$dlg"
  if [ -n "${3:-}" ]; then
    wait_until_still "$dlg"  # the folder listing fills in
    import -window "$dlg" "$3"
  fi
  xdotool type --delay 5 "$2"
  xdotool key Return
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name 'ffnen' >/dev/null 2>&1 || break
    sleep 0.1
  done
  wait_until_still "$1"
}

win=$(wait_for_window 'Tarvok Install Protokollbetrachter')
open_with_dialog "$win" "$work/Protokolle/sample.TVL" "$shots/open-dialog.png"
import -window "$win" "$shots/window.png"

close_with_alt_f4 "$pid" "$win"
pid=""

# Qt's own options on the command line change nothing: the designed size, the program's title, the
# style and direction of the environment.
(cd "$work/Protokolle" && exec "$viewer" -geometry 320x240+0+0 -qwindowtitle Fremd -style windows -reverse \
  -platform offscreen ignored-argument.TVL) &
pid=$!
win=$(wait_for_window 'Tarvok Install Protokollbetrachter')
size=$(xdotool getwindowgeometry "$win" | sed -n 's/ *Geometry: //p')
[ "${size%x*}" = 548 ] || { echo "Qt's options reached the viewer: the window is $size"; exit 1; }
if xdotool search --name 'Fremd' >/dev/null 2>&1; then echo "Qt's options reached the viewer: -qwindowtitle"; exit 1; fi
close_with_alt_f4 "$pid" "$win"
pid=""

# The Windows style and Noto Sans (whose fonts have the control pictures), as a desktop may choose
# them: texts and marks whole and readable (the picture is kept for a person to look at).
marks=$work/Protokolle/marken.TVL
python3 - "$marks" <<'PY'
import struct, sys, zlib
def entry(kind, data1, data2=b"", number=0):
    return (struct.pack("<i", kind) + bytes([len(data1)]) + data1.ljust(255, b"\0") + struct.pack("<I", number)
            + data2.ljust(256, b"\0"))
entries = [entry(4, b"Zeile 1\nZeile 2\tEnde\x1b[0m", b"Trenn\xadstrich \x81 M\xfcller"),
           entry(2, b"C:\\Programme\\M\xfcller Software\\Lagerverwaltung\\Hilfe\\Deutsch\\Stammdaten.mdb"),
           entry(14, b"3.2.0.118", b"Lagerverwaltung Pro 3.2 (Update)")]
header = b"\0" * 532 + struct.pack("<i", len(entries)) + b"\0" * 1024
open(sys.argv[1], "wb").write(zlib.compress(header + b"".join(entries)))
PY
mkdir -p "$work/noto/fontconfig"
cat >"$work/noto/fontconfig/fonts.conf" <<'XML'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <alias binding="strong"><family>Tahoma</family><prefer><family>Noto Sans</family></prefer></alias>
  <alias binding="strong"><family>sans-serif</family><prefer><family>Noto Sans</family></prefer></alias>
</fontconfig>
XML
(cd "$work/Protokolle" && QT_STYLE_OVERRIDE=windows XDG_CONFIG_HOME=$work/noto \
  FONTCONFIG_FILE=$work/noto/fontconfig/fonts.conf exec "$viewer") &
pid=$!
win=$(wait_for_window 'Tarvok Install Protokollbetrachter')
open_with_dialog "$win" "$marks"
import -window "$win" "$shots/window-windows-style.png"
close_with_alt_f4 "$pid" "$win"
pid=""

for shot in window open-dialog window-windows-style; do
  [ -s "$shots/$shot.png" ] || { echo "no picture $shot.png"; exit 1; }
done
written=$(find "$work/config" -mindepth 1)
[ -z "$written" ] || { echo "the viewer wrote settings: $written"; exit 1; }
echo "real window: opened $sample, pictures in $shots, exit status 0"
