#!/usr/bin/env bash
# tvldump never writes a file that it reads: a call whose output is one of its logs, its list of
# names or its other output (by name, hard link or symbolic link) is refused, and every file stays
# as it was, byte for byte and as the same file; a log named in the list that is an output is not
# read. Judged from outside: each file's identity and bytes before and after, and the exit status.
# Every case runs with one job and with two. Under Wine a standard stream that the shell redirected
# to a file has no volume that Windows calls can name (Wine makes the handle of a Unix descriptor),
# so its file cannot be told: the cases that hang on it (marked std) are left out there.
# Usage: same_file_check.sh SAMPLE_LOG TVLDUMP [RUNNER...]   (RUNNER: wine64 for tvldump.exe)
set -uo pipefail
sample=$(realpath "$1")
shift
run=()
for part in "$@"; do  # the program by its full name: the calls run in folders of their own
  if [ -e "$part" ]; then run+=("$(realpath "$part")"); else run+=("$part"); fi
done
under_wine=false
[[ "${run[0]##*/}" == wine* ]] && under_wine=true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0 cases=0 failed_cases=0

# Each file of the current folder: a link and where it leads, a file's device, inode and bytes,
# or what else it is.
snapshot() {
  local f
  for f in * .[!.]*; do
    [ -e "$f" ] || [ -L "$f" ] || continue
    if [ -L "$f" ]; then
      echo "$f -> $(readlink "$f")"
    elif [ -f "$f" ]; then
      echo "$f $(stat -c %d:%i "$f") $(sha256sum <"$f" | cut -c1-64)"
    else
      echo "$f $(stat -c %F "$f")"
    fi
  done
}

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
# Counts a case, and whether any of its checks failed.
case_done() {
  cases=$((cases + 1))
  [ "$failures" -eq "$1" ] || failed_cases=$((failed_cases + 1))
}

# A fresh folder holding the sample as in.TVL and what setup makes; the call is run there with
# args (which may redirect standard input or output), its messages into $work/err.
prepare() {
  rm -rf "$work/d" && mkdir "$work/d" && cd "$work/d" || exit 1
  cp "$sample" in.TVL
  eval "$1"
}
call() {  # jobs args
  eval "\"\${run[@]}\" $1 >\"\$work/out\" 2>\"\$work/err\" $2" </dev/null
}

# Refused: exit status, what the message must say, setup, arguments, and std where a redirected
# standard stream is one of the two. Nothing changes.
refused=(
  "2|sind dieselbe Datei|:|-o in.TVL in.TVL"
  "2|sind dieselbe Datei|:|--status=in.TVL in.TVL"
  "2|sind dieselbe Datei|printf alt >X|-o X --status=X in.TVL"
  "2|sind dieselbe Datei|:|-o X --status=X in.TVL"
  "2|sind dieselbe Datei|echo in.TVL >L|--files-from=L -o L"
  "2|sind dieselbe Datei|echo in.TVL >L|--files-from=L --status=L in.TVL"
  "2|sind dieselbe Datei|echo in.TVL >L|--files-from=- -o L <L|std"
  "2|sind dieselbe Datei|ln in.TVL hard.TVL|-o hard.TVL in.TVL"
  "2|sind dieselbe Datei|ln -s in.TVL sym.TVL|-o sym.TVL in.TVL"
  "2|sind dieselbe Datei|ln -s in.TVL sym.TVL|--status=in.TVL sym.TVL"
  "2|sind dieselbe Datei|ln -s out.tsv link.TVL|-o out.tsv link.TVL"
  "2|sind dieselbe Datei|printf alt >s|--status=s in.TVL >>in.TVL|std"
  "2|sind dieselbe Datei|printf alt >s|in.TVL >>s --status=s|std"
  "2|-: |mkdir adir; printf alt >o; printf alt >s|-o o --status=s --files-from=- <adir"
  "2|-: |printf alt >o; printf alt >s|-o o --status=s --files-from=- <&-"
)
for jobs in --jobs=1 --jobs=2; do
  for c in "${refused[@]}"; do
    IFS='|' read -r want says setup args stream <<<"$c"
    if [ "$stream" == std ] && $under_wine; then
      echo "left out under Wine: $jobs $args"
      continue
    fi
    at=$failures
    prepare "$setup"
    before=$(snapshot)
    call "$jobs" "$args"
    got=$?
    after=$(snapshot)
    [ "$got" -eq "$want" ] || fail "$jobs $args: exit status $got, not $want: $(cat "$work/err")"
    [ "$before" == "$after" ] || fail "$jobs $args: files changed:$(diff <(echo "$before") <(echo "$after"))"
    grep -qF -- "$says" "$work/err" || fail "$jobs $args: the message does not say \"$says\": $(cat "$work/err")"
    [ ! -s "$work/out" ] || fail "$jobs $args: rows written"
    case_done "$at"
  done

  # A log named in the list that is the rows' output: not read, its record says so, the other
  # log's rows whole.
  at=$failures
  prepare "printf 'o\nin.TVL\n' >L"
  call "$jobs" "--files-from=L -o o --status=s"
  got=$?
  [ "$got" -eq 1 ] || fail "$jobs list naming the output: exit status $got, not 1"
  record='{"file":"o","fileIndex":0,"status":"unreadable","code":"is-output","entries":0,"entriesRead":0,"complete":false,"reason":"ist eine Ausgabe dieses Aufrufs und wird nicht gelesen"}'
  [ "$(head -n 1 s 2>&1)" == "$record" ] || fail "$jobs list naming the output: record $(head -n 1 s)"
  grep -qs '"file":"in.TVL","fileIndex":1,"status":"read","code":"loaded","entries":18,' s ||
    fail "$jobs list naming the output: the other log's record: $(tail -n 1 s 2>&1)"
  [ "$(grep -cs $'^in.TVL\t' o)" == 18 ] && [ "$(wc -l <o 2>&1)" == 18 ] ||
    fail "$jobs list naming the output: rows $(wc -l <o 2>&1)"
  [ "$(cat "$work/err")" == "tvldump: o: ist eine Ausgabe dieses Aufrufs und wird nicht gelesen" ] ||
    fail "$jobs list naming the output: message $(cat "$work/err")"
  case_done "$at"

  # Two files that merely share a name are two files.
  at=$failures
  prepare "mkdir sub && cp in.TVL sub/in.TVL"
  before=$(snapshot)
  call "$jobs" "-o sub/in.TVL in.TVL"
  got=$?
  [ "$got" -eq 0 ] || fail "$jobs same name, other file: exit status $got: $(cat "$work/err")"
  [ "$before" == "$(snapshot)" ] || fail "$jobs same name, other file: the log changed"
  [ "$(wc -l <sub/in.TVL 2>&1)" == 18 ] || fail "$jobs same name, other file: no rows"
  case_done "$at"
done
cd /
echo "$((cases - failed_cases)) passed, $failed_cases failed"
[ "$failed_cases" -eq 0 ]
