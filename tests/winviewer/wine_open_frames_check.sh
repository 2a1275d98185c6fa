#!/usr/bin/env bash
# The Windows viewer's opens as a user sees them under Wine, beside a plain virtual list
# (tvlwinbare) opening the same logs through the same dialog. Every picture either program puts on
# its window is watched from the X server (frame_watch.py, RECORD), none missed. From the moment the
# dialog's name is accepted, every picture of the viewer's list on the way to the last must be the
# old list or the new one (their scroll bars aside, which the system draws at its own moment): no
# list emptied, no old rows beside new ones, no column drawn shifted, no header apart from its rows.
# And the last picture of every open must be what the list draws when it is made to draw all of
# itself anew from another process, header and scroll bars included. The plain list is the
# watcher's own check: it shows pictures on the way (its old rows under a new header, its rows
# emptied), so a watcher that saw none there would see none of the viewer's either.
# The opens: long to short, short to long, long to long; the list as it comes, a row selected, the
# last row selected and the list scrolled to its end (End); the widths as the list shares them out,
# and a column dragged wider with the list scrolled sideways; at 96 DPI in windows of 1200 x 800
# and 800 x 600, and at 144 DPI in the window the system gives.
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
start_xvfb "$work" 1280x1024 -extension MIT-SHM || fail "no X server"
mkdir "$work/logs"
wine64 "$make_logs" "$work/logs" >/dev/null 2>&1 || fail "could not write the test logs"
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
  # (The plain list keeps its selection, so an open of the same rows may change nothing there.)
  [ "$changed" -gt 0 ] || [ "$judge" != yes ] || fail "$program, $2: the open did not change the list's picture"
  seen_on_the_way=$((seen_on_the_way + on_the_way))
  if [ "$judge" = yes ] && [ "$judged" != good ]; then
    echo "FAILED: $program, $2: a picture on the way that is neither the old list nor the new one (pictures in $shots/$program)"
    failed=1
  fi
  # The last picture against the list drawn anew, all of it, from another process.
  wine64 "$probe" repaint idle >/dev/null 2>&1 || fail "the program did not come to rest"
  wait_until_still "$win" || fail "the window's picture did not come to rest"
  echo fresh >&"${WATCH[1]}"
  read -r -t 120 line <&"${WATCH[0]}" || fail "the watcher did not answer"
  echo "  $line"
  if [ "$judge" = yes ] && [ "$line" != "fresh $2 same" ]; then
    echo "FAILED: $program, $2: the last picture is not what the list draws anew (pictures in $shots/$program)"
    failed=1
  fi
}

# A key pressed in the list, or the probe's commands run, and the program at rest again.
key() {
  xdotool windowfocus --sync "$win"
  xdotool key $1
  settle
}
probe() {
  wine64 "$probe" "$@" >/dev/null 2>&1
  settle
}

# The list's state before an open: as it comes (plain), a row selected (selected), or the last
# row selected and the list scrolled to its end (end); with dragged, a column is dragged wider
# first (once: the widths stay as dragged) and the list scrolled sideways to its end.
state() {
  if [ "$2" = dragged ]; then
    [ "$dragged" = yes ] || probe widen 2 350
    dragged=yes
    probe scroll 2000  # as far right as it goes
  fi
  case "$1" in
    selected) key Down ;;
    end) key End ;;
  esac
}

# $1: the program, $2: its window's title, $3: yes where its pictures are judged, $4: the window's
# size (WIDTHxHEIGHT), or empty for the one the system gives; then the opens after the first (a
# long log into the empty list), each as TRANSITION:STATE:WIDTHS, TRANSITION one of long-to-short,
# short-to-long, long-to-long.
watch_opens() {
  program=$(basename "$1") judge=$3 seen_on_the_way=0 dragged=no
  (cd "$work" && exec wine64 "$1") &
  pid=$!
  win=$(wait_for_window "^$2\$")
  settle
  if [ -n "$4" ]; then
    xdotool windowsize --sync "$win" "${4%x*}" "${4#*x}"
    settle
  fi
  local area
  area=$(wine64 "$probe" list 2>/dev/null | tr -d '\r')  # the list, and its scroll bars' places
  coproc WATCH { exec "$python" "$here/frame_watch.py" "$win" $area "$shots/$program"; }
  local line
  read -r -t 120 line <&"${WATCH[0]}" || fail "the watcher did not start"
  [ "$line" = ready ] || fail "the watcher: $line"
  echo "$program at ${4:-the size the system gives}:"
  open_log "$work/logs/full.TVL" empty-to-long
  # The long logs: 4,096 entries, and thousands of others (long to long opens the one not shown).
  local open transition how widths log shown=full.TVL
  for open in "${@:5}"; do
    IFS=: read -r transition how widths <<<"$open"
    state "$how" "$widths"
    case "$transition" in
      *-to-short) log=sample.TVL ;;
      long-to-long) log=$([ "$shown" = full.TVL ] && echo every-pair-254.TVL || echo full.TVL) ;;
      *) log=full.TVL ;;
    esac
    open_log "$work/logs/$log" "$how-$widths-$transition"
    shown=$log
  done
  exec {WATCH[1]}>&-
  wait "$WATCH_PID" 2>/dev/null || true
  close_with_alt_f4 "$pid" "$win" || fail "$program did not end"
  pid=""
}

# The opens after the first, in each of the three runs of the viewer: every transition with the
# widths shared out, then with a column dragged; the states in turn, so that over the runs every
# transition meets every state with either widths. (Transition, widths and the window's size act
# together, as where a scroll bar goes uncovers part of the header: each run has them all.)
opens() {
  local states=("$@") k=0 widths transition
  for widths in shared dragged; do
    for transition in long-to-short short-to-long long-to-long; do
      echo "$transition:${states[k % 3]}:$widths"
      k=$((k + 1))
    done
    k=1  # the dragged opens meet the states one further on
  done
}
mapfile -t wide < <(opens plain selected end)
mapfile -t narrow < <(opens selected end plain)
mapfile -t dense < <(opens end plain selected)

mkdir -p "$shots"
watch_opens "$bare" "Bare list" no 800x600 long-to-short:plain:shared
[ "$seen_on_the_way" -gt 0 ] || fail "the watcher saw no picture on the way of the plain list"
watch_opens "$viewer" "Tarvok Install Protokollbetrachter" yes 1200x800 "${wide[@]}"
watch_opens "$viewer" "Tarvok Install Protokollbetrachter" yes 800x600 "${narrow[@]}"
# At 144 DPI (a copy of the Wine prefix set so), in the window the system gives.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
cp -a "$WINEPREFIX" "$work/prefix144"
export WINEPREFIX=$work/prefix144
wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wine64 reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wineserver -w 2>/dev/null || true
shots=$shots/144dpi
mkdir -p "$shots"
watch_opens "$viewer" "Tarvok Install Protokollbetrachter" yes "" "${dense[@]}"
[ "$failed" = 0 ] || exit 1
echo "every open of the viewer went from its old list to its new one with nothing between, and ended as the list draws itself anew"
