#!/usr/bin/env bash
# Started without a reachable display, or with too little memory to load the display plugin, the
# viewer says so in one line on stderr and exits with 1 (never with Qt's advice to reinstall it).
# Usage: no_display_check.sh VIEWER [--without-memory-limits]   (the latter under the sanitizers,
# which cannot run under an address space limit)
set -uo pipefail
viewer=$1 limits=${2:-}
want="tvlview: braucht eine grafische Anzeige, aber keine ist erreichbar; tvldump gibt dieselben Zeilen ohne Anzeige aus (tvldump DATEI.TVL)"
fail=0
check() {  # name, then the environment changes for env
  local name=$1 err status
  shift
  err=$(env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$@" "$viewer" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 1 ] || [ "$err" != "$want" ]; then
    echo "$name: exit status $status, stderr:"
    echo "$err"
    fail=1
  fi
}
check "no DISPLAY" -u DISPLAY
# A display that no server can hold, whatever servers run here: the socket of a folder that does
# not exist (the X libraries take a DISPLAY that starts with "/" as the path of its socket).
nowhere=$(mktemp -d)/missing
check "DISPLAY names no server" DISPLAY="$nowhere/x11:0"
check "DISPLAY names no server by number" DISPLAY="$(for n in $(seq 90 199); do [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { echo ":$n"; break; }; done)"
rmdir "$(dirname "$nowhere")"

# Address space limits from where the system cannot even load the program's libraries upwards:
# the first limit under which the program runs is too tight for the display plugin.
memory_line="tvlview: Zu wenig Arbeitsspeicher, um die grafische Anzeige zu starten"
seen=""
[ "$limits" = --without-memory-limits ] && seen=skipped
for limit in $([ -z "$seen" ] && seq 50000 1000 120000); do
  err=$(ulimit -v "$limit" && timeout 10 env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u DISPLAY "$viewer" 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 127 ] && continue  # the libraries do not fit: the program never ran
  seen="$limit KiB: exit status $status, stderr: $err"
  if [ "$status" -ne 1 ] || [ "$err" != "$memory_line" ]; then
    echo "too little memory for the display plugin ($seen)"
    fail=1
  fi
  break
done
[ -n "$seen" ] || { echo "no address space limit up to 120000 KiB let the program start"; fail=1; }
[ "$fail" -eq 0 ] && echo "without a display, or without the memory for its plugin: one line, exit status 1"
exit "$fail"
