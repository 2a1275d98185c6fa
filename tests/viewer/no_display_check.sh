#!/usr/bin/env bash
# Started without a reachable display, the viewer says so in one line on stderr and exits with 1.
# Usage: no_display_check.sh VIEWER
set -uo pipefail
viewer=$1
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
check "DISPLAY names no server" DISPLAY=:97
[ "$fail" -eq 0 ] && echo "without a display: one line, exit status 1"
exit "$fail"
