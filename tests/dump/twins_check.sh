#!/usr/bin/env bash
# The Linux tvldump and tvldump.exe under Wine print the same bytes, on stdout and on stderr, with
# the same exit status: for every log that make_twin_logs writes and a missing name, one at a time
# and all at once, in every format.
# Usage: twins_check.sh TVLDUMP TVLDUMP_EXE MAKE_TWIN_LOGS LOCPATH
set -uo pipefail
linux=$1 windows=$2 make_logs=$3 locpath=$4
# WINEPREFIX comes from the caller (a prefix made for the tests).
export PATH=/usr/lib/wine:$PATH WINEDEBUG=-all LOCPATH=$locpath
locale=de_DE.UTF-8  # for both programs (the script itself keeps its own)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/logs"
"$make_logs" "$work/logs" || exit 1
files=("$work"/logs/*.TVL)
runs=0 fail=0
compare() {  # arguments for both programs
  LC_ALL=$locale "$linux" "$@" >"$work/l.out" 2>"$work/l.err" </dev/null
  local ls=$?
  LC_ALL=$locale wine64 "$windows" "$@" >"$work/w.out" 2>"$work/w.err" </dev/null
  local ws=$?
  # Once in a while, in a Wine prefix that is still new, a process fails to start: no output at
  # all and a failing status. That run says nothing about tvldump.exe; it is run again once.
  if [ "$ws" -ne 0 ] && [ ! -s "$work/w.out" ] && [ ! -s "$work/w.err" ] &&
    { [ -s "$work/l.out" ] || [ -s "$work/l.err" ]; }; then
    echo "tvldump.exe $* ended with $ws and no output: run again"
    LC_ALL=$locale wine64 "$windows" "$@" >"$work/w.out" 2>"$work/w.err" </dev/null
    ws=$?
  fi
  runs=$((runs + 1))
  if [ "$ls" -ne "$ws" ] || ! cmp -s "$work/l.out" "$work/w.out" || ! cmp -s "$work/l.err" "$work/w.err"; then
    echo "differ: $* (exit status $ls / $ws)"
    diff <(od -c "$work/l.out") <(od -c "$work/w.out") | head -5
    diff "$work/l.err" "$work/w.err" | head -5
    fail=1
  fi
}
for format in tsv csv json; do
  for f in "${files[@]}" "$work/logs/fehlt.TVL"; do
    compare --format=$format "$f"
  done
  compare --format=$format "${files[@]}" "$work/logs/fehlt.TVL"
done
compare --time-separator=. "$work/logs/dates.TVL"
compare --version
compare -h
compare --format=xml "${files[0]}"
[ "$fail" -eq 0 ] && echo "tvldump and tvldump.exe agree byte for byte in $runs runs"
exit "$fail"
