#!/usr/bin/env bash
# The Linux tvldump and tvldump.exe under Wine print the same bytes, on stdout and on stderr, with
# the same exit status: for every log that make_twin_logs writes and a missing name, one at a time
# and all at once, in every format, and for every byte value in every code page they support.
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
# Every byte value in every code page that both decode.
for page in 874 1250 1251 1252 1253 1254 1255 1256 1257 1258; do
  for format in tsv csv json; do
    compare --format=$format --code-page=$page "$work/logs/every-byte.TVL"
  done
done
for format in tsv csv json; do
  compare --format=$format --code-page=65001 "$work/logs/every-byte.TVL" "$work/logs/locale-texts.TVL"
done
for page in 932 936 949 950; do
  for format in tsv csv json; do
    compare --format=$format --code-page=$page "$work/logs/every-pair-254.TVL" "$work/logs/every-pair-255.TVL"
  done
done
compare --code-page=1250 --time-separator=ł "$work/logs/dates.TVL"
compare --code-page=932 --time-separator=h "$work/logs/dates.TVL"
compare --code-page=932 --time-separator=時 "$work/logs/dates.TVL"
compare --code-page=1252 --time-separator=ł "$work/logs/dates.TVL"
# Without --code-page each reads the entries in the ANSI code page that Windows has for the user's
# locale: one locale of each code page, and the rows are those of that code page named.
for pair in th_TH:874 pl_PL:1250 ru_RU:1251 de_DE:1252 el_GR:1253 tr_TR:1254 he_IL:1255 ar_EG:1256 \
  lt_LT:1257 vi_VN:1258 ja_JP:932 zh_CN:936 ko_KR:949 zh_TW:950; do
  page=${pair#*:}
  LC_ALL=$locale "$linux" --code-page="$page" "$work/logs/every-byte.TVL" "$work/logs/every-pair-255.TVL" \
    "$work/logs/locale-texts.TVL" \
    >"$work/named.out" 2>&1
  saved=$locale locale=${pair%%:*}.UTF-8
  compare "$work/logs/every-byte.TVL" "$work/logs/every-pair-255.TVL" "$work/logs/locale-texts.TVL"
  locale=$saved
  if ! cmp -s "$work/named.out" "$work/l.out"; then
    echo "differ: tvldump under ${pair%%:*} and tvldump --code-page=$page"
    fail=1
  fi
done
# On a Windows whose ANSI code page is UTF-8 (Wine makes it so for a locale without a code page of
# its own), tvldump.exe reads the entries as UTF-8, as --code-page=65001 does on both.
LC_ALL=$locale "$linux" --code-page=65001 "$work/logs/every-byte.TVL" "$work/logs/locale-texts.TVL" \
  >"$work/l.out" 2>&1
LC_ALL=hi_IN.UTF-8 wine64 "$windows" "$work/logs/every-byte.TVL" "$work/logs/locale-texts.TVL" \
  >"$work/w.out" 2>&1 </dev/null
runs=$((runs + 1))
if ! cmp -s "$work/l.out" "$work/w.out"; then
  echo "differ: tvldump.exe on a UTF-8 Windows and tvldump --code-page=65001"
  fail=1
fi
# Wildcards, which tvldump.exe expands itself, give the rows of the names in sorted order.
mapfile -t sorted < <(cd "$work/logs" && ls -- *.TVL | LC_ALL=C sort -f)
(cd "$work/logs" && LC_ALL=$locale "$linux" "${sorted[@]}" >"$work/l.out" 2>"$work/l.err" </dev/null)
ls=$?
(cd "$work/logs" && LC_ALL=$locale wine64 "$windows" '*.TVL' >"$work/w.out" 2>"$work/w.err" </dev/null)
ws=$?
runs=$((runs + 1))
if [ "$ls" -ne "$ws" ] || ! cmp -s "$work/l.out" "$work/w.out" || ! cmp -s "$work/l.err" "$work/w.err"; then
  echo "differ: tvldump.exe *.TVL and tvldump with the names listed (exit status $ls / $ws)"
  diff "$work/l.err" "$work/w.err" | head -5
  fail=1
fi
# Many logs: names from a NUL-separated list on standard input, converted by two jobs, with the
# status records of each log.
printf '%s\0' "${files[@]}" "$work/logs/fehlt.TVL" >"$work/list"
LC_ALL=$locale "$linux" --format=json --null --files-from=- --jobs=2 --status="$work/l.status" \
  <"$work/list" >"$work/l.out" 2>"$work/l.err"
ls=$?
LC_ALL=$locale wine64 "$windows" --format=json --null --files-from=- --jobs=2 --status="$work/w.status" \
  <"$work/list" >"$work/w.out" 2>"$work/w.err"
ws=$?
runs=$((runs + 1))
if [ "$ls" -ne "$ws" ] || ! cmp -s "$work/l.out" "$work/w.out" || ! cmp -s "$work/l.err" "$work/w.err" ||
  ! cmp -s "$work/l.status" "$work/w.status" || [ ! -s "$work/l.status" ]; then
  echo "differ: --files-from=- --jobs=2 --status (exit status $ls / $ws)"
  diff "$work/l.status" "$work/w.status" | head -5
  fail=1
fi
# A reader that goes away before the end: both end without a word.
"$linux" "$work/logs/full.TVL" 2>"$work/l.err" </dev/null | head -n 1 >/dev/null
wine64 "$windows" "$work/logs/full.TVL" 2>"$work/w.err" </dev/null | head -n 1 >/dev/null
runs=$((runs + 1))
if [ -s "$work/l.err" ] || [ -s "$work/w.err" ]; then
  echo "a reader that went away: stderr not empty"
  cat "$work/l.err" "$work/w.err"
  fail=1
fi
# A list written on Windows (a byte-order mark, CR LF line ends) names the same files to both.
{ printf '\xEF\xBB\xBF'; printf '%s\r\n' "${files[@]:0:3}" "$work/logs/fehlt.TVL"; } >"$work/list-crlf"
compare --format=json --files-from="$work/list-crlf"
compare --version
compare -h
compare --format=xml "${files[0]}"
compare --null "${files[0]}"
[ "$fail" -eq 0 ] && echo "tvldump and tvldump.exe agree byte for byte in $runs runs"
exit "$fail"
