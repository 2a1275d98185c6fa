#!/usr/bin/env bash
# The zip a user downloads unpacks into one folder named like it, which holds the two programs, a
# sample log and the read-mes; the read-mes are what Notepad reads right (UTF-8 with a byte-order
# mark, Windows line ends), in real German, and name the options as tvldump --help does; from that
# folder tvldump.exe prints the sample's rows and tvlview.exe opens it.
# Usage: package_check.sh ZIP PROBE_EXE  (needs WINEPREFIX and DISPLAY, as scripts/wine-ctest.sh gives)
set -euo pipefail
zip=$1 probe=$2
export PATH=/usr/lib/wine:$PATH WINEDEBUG=-all
work=$(mktemp -d)
pid=""
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}
name=$(basename "$zip" -windows.zip)
(cd "$work" && cmake -E tar xf "$zip")
[ "$(ls -A "$work")" = "$name" ] || fail "the zip does not unpack into the one folder $name: $(ls -A "$work" | tr '\n' ' ')"
folder=$work/$name
[ "$(ls -A "$folder" | sort | tr '\n' ' ')" = "Beispiel.TVL LIESMICH.txt NOTICES.txt README.txt tvldump.exe tvlview.exe " ] ||
  fail "the folder holds $(ls -A "$folder" | tr '\n' ' ')"

help=$(wine64 "$folder/tvldump.exe" --help | tr -d '\r')
for readme in LIESMICH.txt README.txt; do
  file=$folder/$readme
  [ "$(head -c 3 "$file" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "$readme has no UTF-8 byte-order mark"
  iconv -f UTF-8 -t UTF-8 "$file" >/dev/null || fail "$readme is no UTF-8"
  [ "$(grep -c $'\r$' "$file")" -eq "$(wc -l <"$file")" ] || fail "$readme has lines without CRLF"
  grep -q 'Beispiel.TVL' "$file" || fail "$readme does not name the sample"
  for option in $(grep -o -- '--[a-z][a-z-]*\(=[A-Za-z|]*\)\?' "$file" | sort -u); do
    grep -q -F -- "$option" <<<"$help" || fail "$readme names $option, which tvldump --help does not"
  done
done
# The notices of what is linked into the programs.
for notice in 'Jean-loup Gailly and Mark Adler' 'the mingw-w64 project' 'winpthreads' 'Lockless Inc.'; do
  grep -q -F "$notice" "$folder/NOTICES.txt" || fail "NOTICES.txt lacks \"$notice\""
done
for word in Öffnen wählen nötig für „Aktion“; do
  grep -q -F "$word" "$folder/LIESMICH.txt" || fail "LIESMICH.txt lacks \"$word\""
done

rows=$(cd "$folder" && wine64 tvldump.exe Beispiel.TVL | wc -l)
[ "$rows" -eq 18 ] || fail "tvldump.exe Beispiel.TVL printed $rows rows"
# The read-mes' way into a file: -o writes the bytes standard output gets.
(cd "$folder" && wine64 tvldump.exe --format=excel Beispiel.TVL >"$work/standard.csv" &&
  wine64 tvldump.exe --format=excel Beispiel.TVL -o protokolle.csv) || fail "tvldump.exe -o"
cmp -s "$work/standard.csv" "$folder/protokolle.csv" || fail "tvldump.exe -o wrote other bytes than standard output got"
rm "$folder/protokolle.csv"

source "$(dirname "$0")/../support/window_check.sh"
(cd "$folder" && exec wine64 tvlview.exe) &
pid=$!
win=$(wait_for_window '^Tarvok Install Protokollbetrachter$')
# Until the window has done what it was asked and takes keys.
wine64 "$probe" idle >/dev/null 2>&1 || fail "the viewer did not come to rest"
wait_until_still "$win" || fail "the window's picture did not come to rest"
xdotool windowfocus --sync "$win"
xdotool key ctrl+o
dlg=$(wait_for_window 'ffnen|^Open$')  # the dialog, in the user's language
xdotool windowfocus --sync "$dlg"
# Until the dialog has filled its list and takes keys.
wine64 "$probe" idle >/dev/null 2>&1 || fail "the dialog did not come to rest"
wait_until_still "$dlg" || fail "the dialog's picture did not come to rest"
xdotool type --delay 5 "$(wine64 winepath -w "$folder/Beispiel.TVL" 2>/dev/null | tr -d '\r')"
xdotool key Return
# The dialog closes and the log loads in their own time (a fresh prefix, a busy machine): ask
# until the rows are there, for up to ten seconds.
for _ in $(seq 20); do
  sleep 0.5
  shown=$(wine64 "$probe" state 2>/dev/null | tr -d '\r' | sed -n 's/.* rows \([0-9]*\).*/\1/p')
  [ "$shown" != 18 ] || break
done
[ "$shown" = 18 ] || fail "tvlview.exe shows $shown rows of Beispiel.TVL"
close_with_alt_f4 "$pid" "$win"
pid=""
echo "the zip unpacks into $name/ with the sample and read-mes; tvldump.exe and tvlview.exe read the sample"
