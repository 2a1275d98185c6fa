#!/usr/bin/env bash
# The zip a user downloads unpacks into the two programs and the read-mes, and the programs run
# from there under Wine: tvldump.exe prints the sample's rows, tvlview.exe opens its window.
# Usage: package_check.sh ZIP SAMPLE   (needs WINEPREFIX and DISPLAY, as scripts/wine-ctest.sh gives)
set -euo pipefail
zip=$1 sample=$2
export PATH=/usr/lib/wine:$PATH WINEDEBUG=-all
work=$(mktemp -d)
pid=""
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$zip")
for f in tvlview.exe tvldump.exe LIESMICH.txt README.txt; do
  [ -s "$work/$f" ] || { echo "missing in the zip: $f"; exit 1; }
done
grep -q $'\r$' "$work/LIESMICH.txt" || { echo "LIESMICH.txt without Windows line ends"; exit 1; }
rows=$(wine64 "$work/tvldump.exe" "$sample" | wc -l)
[ "$rows" -gt 10 ] || { echo "tvldump.exe from the zip printed $rows rows"; exit 1; }
source "$(dirname "$0")/../support/window_check.sh"
wine64 "$work/tvlview.exe" &
pid=$!
win=$(wait_for_window '^Tarvok Install Protokollbetrachter$')
close_with_alt_f4 "$pid" "$win"
pid=""
echo "the zip unpacks, tvldump.exe printed $rows rows, tvlview.exe opened and closed"
