#!/usr/bin/env bash
# The Windows viewer in a real window under Wine, for a German user, driven with the keyboard and
# the mouse and looked at from another process (tvlwinprobe):
#   - the system chose the window's size;
#   - Ctrl+O brings the German dialog ("Öffnen"); a log longer than one screen, then an empty one:
#     the columns fill the list's width exactly, no horizontal scroll bar, and what is on screen
#     equals a fresh paint after each open (one of as many rows as the one before among them);
#   - the sample; a divider dragged with the mouse; a minimise and restore; a maximise: after each
#     width change what is on screen equals a fresh paint of the list, and the minimise changes no
#     width;
#   - Alt+F4 ends it with status 0;
#   - then once more on a display of 144 DPI (a copy of the Wine prefix): the font, the header and
#     "Aktion" grow by half, and the in-process resolution test passes there.
# It renews the README's Windows pictures (the dialog, the window, the window at 144 DPI).
# Usage: wine_window_check.sh TVLVIEW_EXE PROBE_EXE MAKE_LOGS_EXE WINVIEW_TESTS_EXE SAMPLE SHOT_DIR LOCPATH
# Needs DISPLAY and WINEPREFIX (scripts/wine-ctest.sh provides both).
set -euo pipefail
viewer=$1 probe=$2 make_logs=$3 view_tests=$4 sample=$5 shots=$6 locpath=$7
export PATH=/usr/lib/wine:$PATH WINEDEBUG=-all LOCPATH=$locpath
export LC_ALL=de_DE.UTF-8
mkdir -p "$shots"
work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  WINEPREFIX=$work/prefix144 wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/../support/window_check.sh"

fail() {
  echo "FAILED: $*"
  exit 1
}

mkdir "$work/logs"
wine64 "$make_logs" "$work/logs" >/dev/null 2>&1 || fail "could not write the test logs"
cp "$sample" "$work/logs/sample.TVL"
windows_path() { wine64 winepath -w "$1" 2>/dev/null | tr -d '\r'; }

# The probe's state line as variables: client_w client_h hscroll vscroll w0 w1 w2 header_x
# header_y header_h win_x win_y win_w win_h default_w default_h rows.
read_state() {
  local line
  line=$(wine64 "$probe" state 2>/dev/null | tr -d '\r')
  echo "  $line"
  # shellcheck disable=SC2034
  read -r _ client_w client_h _ hscroll _ vscroll _ w0 w1 w2 _ header_x header_y header_h \
    _ win_x win_y win_w win_h _ default_w default_h _ rows <<<"$line"
}

expect_columns_fill_the_list() {
  read_state
  [ "$hscroll" = 0 ] || fail "$1: a horizontal scroll bar"
  [ $((w0 + w1 + w2)) -eq "$client_w" ] || fail "$1: the columns add up to $((w0 + w1 + w2)), not $client_w"
}

# Waits until the viewer has done what it was asked and painted it, and the picture has reached the
# screen.
settle() {
  wine64 "$probe" idle >/dev/null 2>&1 || fail "the viewer did not come to rest"
  wait_until_still "$win" || fail "the window's picture did not come to rest"
}

# What is on screen equals a fresh paint of the list (the window's picture before and after the
# whole list has been invalidated).
expect_fresh_paint() {
  settle
  import -window "$win" "$work/shown.png"
  wine64 "$probe" invalidate >/dev/null 2>&1
  settle
  import -window "$win" "$work/fresh.png"
  local differ
  differ=$(compare -metric AE "$work/shown.png" "$work/fresh.png" null: 2>&1 || true)
  if [ "$differ" != 0 ]; then
    cp "$work/shown.png" "$shots/failed-$2-shown.png"
    cp "$work/fresh.png" "$shots/failed-$2-fresh.png"
    fail "$1: $differ pixels on screen differ from a fresh paint (pictures in $shots)"
  fi
}

open_log() {  # the open command with the typed name of a log
  xdotool windowfocus --sync "$win"
  xdotool key ctrl+o
  local dlg
  dlg=$(wait_for_window 'ffnen')  # "Öffnen": the German dialog
  xdotool windowfocus --sync "$dlg"
  wine64 "$probe" idle >/dev/null 2>&1 || fail "the dialog did not come to rest"
  wait_until_still "$dlg" || fail "the dialog's picture did not come to rest"
  if [ -n "${2:-}" ]; then import -window "$dlg" "$2"; fi
  xdotool key ctrl+a
  xdotool type --delay 5 "$(windows_path "$1")"
  xdotool key Return
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name 'ffnen' >/dev/null 2>&1 || break
    sleep 0.1
  done
  settle
}

start_viewer() {
  (cd "$work" && exec wine64 "$viewer" ignored-argument.TVL) &
  pid=$!
  win=$(wait_for_window '^Tarvok Install Protokollbetrachter$')
  settle
}

# ---- 96 DPI ------------------------------------------------------------------------------------
start_viewer
read_state
[ "$win_w" = "$default_w" ] && [ "$win_h" = "$default_h" ] ||
  fail "the window is $win_w x $win_h, the system's choice is $default_w x $default_h"

open_log "$work/logs/full.TVL" "$shots/windows-open-dialog.png"
expect_columns_fill_the_list "a log longer than one screen"
[ "$vscroll" = 1 ] || fail "4096 rows without a vertical scroll bar"
expect_fresh_paint "after opening a log longer than one screen" open-full
open_log "$work/logs/count-4097.TVL"  # as many rows, other texts
expect_fresh_paint "after opening a log of as many rows" open-same-count
open_log "$work/logs/count-0.TVL"
expect_columns_fill_the_list "then an empty log"
expect_fresh_paint "after opening an empty log" open-empty

open_log "$work/logs/sample.TVL"
expect_fresh_paint "after opening the sample" open-sample
import -window "$win" "$shots/windows-window.png"
read_state
aktion96=$w0 header96=$header_h
# Drag the divider between "Daten (1)" and "Daten (2)" to the right.
divider_x=$((header_x + w0 + w1 - 1)) divider_y=$((header_y + header_h / 2))
xdotool mousemove "$divider_x" "$divider_y" mousedown 1
settle
xdotool mousemove $((divider_x + 40)) "$divider_y"
settle
xdotool mousemove $((divider_x + 120)) "$divider_y"
settle
xdotool mouseup 1
settle
read_state
[ "$w1" -gt $((client_w / 3)) ] || fail "the drag did not widen \"Daten (1)\" ($w1)"
expect_fresh_paint "after a drag" drag
dragged="$w0 $w1 $w2"
wine64 "$probe" min >/dev/null 2>&1
settle
wine64 "$probe" restore >/dev/null 2>&1
settle
read_state
[ "$w0 $w1 $w2" = "$dragged" ] || fail "minimise and restore changed the widths from $dragged to $w0 $w1 $w2"
wine64 "$probe" max >/dev/null 2>&1
expect_fresh_paint "after a maximise" maximise
expect_columns_fill_the_list "maximised"

close_with_alt_f4 "$pid" "$win"
pid=""

# ---- 144 DPI -----------------------------------------------------------------------------------
cp -a "$WINEPREFIX" "$work/prefix144"
export WINEPREFIX=$work/prefix144
rm -f "$WINEPREFIX"/.update-timestamp.lock
wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wine64 reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
(cd "$(dirname "$view_tests")/../winviewer" &&
  TVL_EXPECT_DPI=144 wine64 "$view_tests" --gtest_filter='*LaidOutForTheScreensResolution*' >"$work/dpi.log" 2>&1) ||
  { cat "$work/dpi.log"; fail "the in-process test at 144 DPI"; }
start_viewer
open_log "$work/logs/sample.TVL"
import -window "$win" "$shots/windows-window-144dpi.png"
read_state
# Tahoma at 12 pt instead of 8: "Aktion" and the header grow by about half.
[ $((w0 * 100 / aktion96)) -ge 135 ] && [ $((w0 * 100 / aktion96)) -le 165 ] ||
  fail "\"Aktion\" is $w0 px at 144 DPI against $aktion96 px at 96 DPI"
[ $((header_h * 100 / header96)) -ge 125 ] || fail "the header is $header_h px at 144 DPI against $header96 px"
expect_columns_fill_the_list "at 144 DPI"
close_with_alt_f4 "$pid" "$win"
pid=""

for shot in windows-window windows-open-dialog windows-window-144dpi; do
  [ -s "$shots/$shot.png" ] || fail "no picture $shot.png"
done
echo "real window under Wine: sizes, widths and paints right at 96 and 144 DPI; pictures in $shots"
