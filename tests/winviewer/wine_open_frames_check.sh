#!/usr/bin/env bash
# The Windows viewer's opens as a user sees them under Wine, beside a plain virtual list
# (tvlwinbare) opening the same logs through the same dialog. Every picture either program puts on
# its window is watched from the X server (frame_watch.py, RECORD), none missed. From the moment the
# dialog's name is accepted, every picture of the viewer's list on the way to the last must be the
# old list (its scroll bar aside, which the system draws at its own moment) or show of each pixel
# the last picture's or the list's empty white: no old rows beside new ones, no column drawn
# shifted, no header apart from its rows. The plain list is the watcher's own check: it shows
# pictures on the way (its old rows under a new header, its rows emptied), so a watcher that saw
# none there would see none of the viewer's either.
# The opens: a long log into an empty list, a short one after it, the long one again, and after End
# (the last row selected, the list scrolled to its end) another long log and a short one.
# Usage: wine_open_frames_check.sh TVLVIEW_EXE BARE_EXE PROBE_EXE MAKE_LOGS_EXE SHOT_DIR LOCPATH
# Needs WINEPREFIX (scripts/wine-ctest.sh provides it); it runs Wine on an X server of its own.
set -euo pipefail
viewer=$1 bare=$2 probe=$3 make_logs=$4 shots=$5 locpath=$6
export PATH=/usr/lib/wine:$PATH WINEDEBUG=-all LOCPATH=$locpath
export LC_ALL=de_DE.UTF-8
here=$(cd "$(dirname "$0")" && pwd)
python=$(command -v /usr/bin/python3 || command -v python3)
work=$(mktemp -d)
pid="" failed=0 judge="" program="" seen_on_the_way=0
source "$here/../support/window_check.sh"
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  wineserver -k 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  exit 1
}

# Wine draws through MIT-SHM where the server offers it; without it every picture goes through the
# request stream the watcher reads. The slot's Wine server, started for the slot's display, ends
# first: this check's programs all run on its own display (and so does the next check's Wine).
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
start_xvfb "$work" 1024x768 -extension MIT-SHM || fail "no X server"
mkdir "$work/logs"
wine64 "$make_logs" "$work/logs" >/dev/null 2>&1 || fail "could not write the test logs"
cp "$work/logs/full.TVL" "$work/logs/long.TVL"
windows_path() { wine64 winepath -w "$1" 2>/dev/null | tr -d '\r'; }

settle() {
  wine64 "$probe" idle >/dev/null 2>&1 || fail "the program did not come to rest"
  wait_until_still "$win" || fail "the window's picture did not come to rest"
}

# Tells the watcher $1 and expects the answer $2.
ask() {
  local line
  echo "$1" >&"${WATCH[1]}"
  read -r -t 120 line <&"${WATCH[0]}" || fail "the watcher did not answer"
  [ "$line" = "$2" ] || fail "the watcher answered: $line"
}

# $1: the log, $2: the open's name for the verdict.
open_log() {
  xdotool windowfocus --sync "$win"
  ask look looked
  xdotool key ctrl+o
  local dlg
  dlg=$(wait_for_window 'ffnen')
  xdotool windowfocus --sync "$dlg"
  wine64 "$probe" idle >/dev/null 2>&1 || fail "the dialog did not come to rest"
  xdotool key ctrl+a
  xdotool type --delay 5 "$(windows_path "$1")"
  ask "open $2" "opening $2"
  xdotool key Return
  local gone=""
  for _ in $(seq 200); do
    xdotool search --onlyvisible --name 'ffnen' >/dev/null 2>&1 || { gone=1; break; }
    sleep 0.1
  done
  if [ -z "$gone" ]; then
    import -window root "$shots/$program-$2-dialog.png"
    fail "$program, $2: the dialog did not close (picture in $shots)"
  fi
  settle
  echo judge >&"${WATCH[1]}"
  local verdict=""
  while read -r -t 120 line <&"${WATCH[0]}"; do
    [ "$line" = end ] && break
    echo "  $line"
    case "$line" in verdict*) verdict=$line ;; esac
  done
  [ -n "$verdict" ] || fail "no verdict from the watcher"
  read -r _ _ judged on_the_way changed <<<"$verdict"
  [ "$changed" -gt 0 ] || fail "$program, $2: the open did not change the list's picture"
  seen_on_the_way=$((seen_on_the_way + on_the_way))
  if [ "$judge" = yes ] && [ "$judged" != good ]; then
    echo "FAILED: $program, $2: a picture on the way that shows old and new at once (pictures in $shots/$program)"
    failed=1
  fi
}

# End: the last row selected, the list scrolled to its end.
to_the_end() {
  xdotool windowfocus --sync "$win"
  xdotool key End
  settle
}

# $1: the program, $2: its window's title, $3: yes where its pictures are judged.
watch_opens() {
  program=$(basename "$1") judge=$3 seen_on_the_way=0
  (cd "$work" && exec wine64 "$1") &
  pid=$!
  win=$(wait_for_window "^$2\$")
  settle
  local area
  area=$(wine64 "$probe" list 2>/dev/null | tr -d '\r')  # the list, and its scroll bar's column
  coproc WATCH { exec "$python" "$here/frame_watch.py" "$win" $area ffffff "$shots/$program"; }
  local line
  read -r -t 120 line <&"${WATCH[0]}" || fail "the watcher did not start"
  [ "$line" = ready ] || fail "the watcher: $line"
  echo "$program:"
  open_log "$work/logs/full.TVL" empty-to-long
  open_log "$work/logs/sample.TVL" long-to-short
  open_log "$work/logs/full.TVL" short-to-long
  to_the_end
  open_log "$work/logs/long.TVL" end-to-long
  to_the_end
  open_log "$work/logs/sample.TVL" end-to-short
  exec {WATCH[1]}>&-
  wait "$WATCH_PID" 2>/dev/null || true
  close_with_alt_f4 "$pid" "$win" || fail "$program did not end"
  pid=""
}

mkdir -p "$shots"
watch_opens "$bare" "Bare list" no
[ "$seen_on_the_way" -gt 0 ] || fail "the watcher saw no picture on the way of the plain list"
watch_opens "$viewer" "Tarvok Install Protokollbetrachter" yes
[ "$failed" = 0 ] || exit 1
echo "every open of the viewer went from its old list to its new one with nothing between"
