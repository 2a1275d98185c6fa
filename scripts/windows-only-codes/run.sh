#!/usr/bin/env bash
# Prints the table of characters that Windows decodes in the double-byte code pages where iconv
# gives none (core/src/TextPolicy.cpp: WindowsOnlyDoubleByteCodes), from what
# MultiByteToWideChar gives under Wine and what iconv gives here, for every byte and pair.
# Usage: run.sh WINEPREFIX
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
x86_64-w64-mingw32-g++ -O2 -static -o "$work/windows_probe.exe" "$here/windows_probe.cpp"
g++ -O2 -o "$work/iconv_probe" "$here/iconv_probe.cpp"
export WINEPREFIX=$(realpath "$1") WINEDEBUG=-all PATH=/usr/lib/wine:$PATH
for page in 932 936 949 950; do
  wine64 "$work/windows_probe.exe" $page "$work/w$page.txt"
  "$work/iconv_probe" $page CP$page "$work/l$page.txt"
done
python3 "$here/compare.py" "$work"
