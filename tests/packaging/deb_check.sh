#!/usr/bin/env bash
# The Debian package: made from a build folder with cpack, it is named as Debian names packages,
# carries the programs, the desktop entry, the icon at its sizes, the man pages, the copyright file
# and the changelog, depends on what the programs link and load, is built hardened and passes
# lintian; installed into a scratch root, tvldump runs from there and both man pages render.
# Usage: deb_check.sh BUILD_DIR SAMPLE
set -euo pipefail
build=$1 sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$work/out/tvlview_1.0.0.4_amd64.deb
[ -f "$deb" ] || fail "no $deb: $(ls "$work/out")"

# Each output is read whole before it is searched: under pipefail, a grep -q that stops at its match
# would fail the pipe by the writer's broken pipe.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tvlview ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.0.0.4 ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 zlib1g; do
  grep -q "\b$lib (>=" <<<"$(field Depends)" || fail "Depends lacks $lib: $(field Depends)"
done
grep -q '^Tarvok Install Protokollbetrachter$' <<<"$(field Description)" || fail "Description: $(field Description)"
# What the viewer loads beside its libraries, Qt's German texts, comes from a package it depends on
# (installed without recommends, the menu would say "Ctrl+O" and the dialog would be English).
translations=$(qtpaths6 --query QT_INSTALL_TRANSLATIONS 2>/dev/null || echo /usr/share/qt6/translations)
owner=$(dpkg -S "$translations/qtbase_de.qm" | cut -d: -f1)
[ -n "$owner" ] || fail "no package holds $translations/qtbase_de.qm"
grep -q "\b$owner\b" <<<"$(field Depends)" || fail "Depends lacks $owner, which holds qtbase_de.qm: $(field Depends)"

want="./usr/bin/tvldump
./usr/bin/tvlview
./usr/share/applications/tvlview.desktop
./usr/share/doc/tvlview/changelog.gz
./usr/share/doc/tvlview/copyright
./usr/share/doc/tvlview/examples/tvldump_dask.py
./usr/share/icons/hicolor/128x128/apps/tvlview.png
./usr/share/icons/hicolor/16x16/apps/tvlview.png
./usr/share/icons/hicolor/256x256/apps/tvlview.png
./usr/share/icons/hicolor/32x32/apps/tvlview.png
./usr/share/icons/hicolor/48x48/apps/tvlview.png
./usr/share/icons/hicolor/64x64/apps/tvlview.png
./usr/share/icons/hicolor/scalable/apps/tvlview.svg
./usr/share/man/man1/tvldump.1.gz
./usr/share/man/man1/tvlview.1.gz"
got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$got" = "$want" ] || fail "the package holds:"$'\n'"$got"

root=$work/root
dpkg-deb -x "$deb" "$root"
[ "$("$root/usr/bin/tvldump" --version)" = "tvldump 1.0.0.4" ] || fail "tvldump --version from the package"
rows=$("$root/usr/bin/tvldump" "$sample" | wc -l)
[ "$rows" -eq 18 ] || fail "tvldump from the package printed $rows rows of the sample"
# Debian's hardening: position independent, relocations bound at start and read-only, the stack
# protector, fortified calls.
for program in tvlview tvldump; do
  header=$(readelf -h "$root/usr/bin/$program")
  grep -q 'Type: *DYN' <<<"$header" || fail "$program is not position independent"
  dynamic=$(readelf -d "$root/usr/bin/$program")
  grep -q 'BIND_NOW\|FLAGS_1.*NOW' <<<"$dynamic" || fail "$program is not bound at start (BIND_NOW)"
  segments=$(readelf -l "$root/usr/bin/$program")
  grep -q 'GNU_RELRO' <<<"$segments" || fail "$program has no read-only relocations"
  symbols=$(readelf --dyn-syms -W "$root/usr/bin/$program")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
done
# Fortified calls where the compiler knows the sizes (tvldump's calls all have sizes it cannot
# know, or ones it proves in bounds: it has none to show).
symbols=$(readelf --dyn-syms -W "$root/usr/bin/tvlview")
grep -q '__[a-z]*_chk@' <<<"$symbols" || fail "tvlview calls no fortified function"
# lintian, where it is installed: nothing but the placeholder address of the maintainer.
if command -v lintian >/dev/null; then
  findings=$(lintian --suppress-tags bogus-mail-host,bogus-mail-host-in-debian-changelog "$deb" 2>&1 |
    grep -v 'running with root privileges' || true)
  [ -z "$findings" ] || fail "lintian: $findings"
fi
libraries=$(ldd "$root/usr/bin/tvlview")
if grep -q "not found" <<<"$libraries"; then fail "tvlview lacks libraries: $libraries"; fi
grep -q '^Exec=tvlview$' "$root/usr/share/applications/tvlview.desktop" || fail "desktop entry"
for page in tvldump tvlview; do
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$root/usr/share/man/man1/$page.1.gz" 2>"$work/man.err") ||
    fail "man -l $page.1.gz"
  [ -s "$work/man.err" ] && { cat "$work/man.err"; fail "man -l $page.1.gz warned"; }
  for heading in BEZEICHNUNG ÜBERSICHT BESCHREIBUNG EXIT-STATUS; do
    grep -q "^$heading" <<<"$text" || fail "$page.1 has no $heading"
  done
  lexgrog "$root/usr/share/man/man1/$page.1.gz" >/dev/null || fail "whatis cannot read the name of $page.1"
done
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$root/usr/share/man/man1/tvldump.1.gz")
for part in --format=tsv --format=csv --format=json --code-page=N --time-separator=C MASKIERUNG BEISPIELE; do
  grep -q -F -- "$part" <<<"$text" || fail "tvldump.1 does not say $part"
done
echo "tvlview_1.0.0.4_amd64.deb: fields, contents and dependencies right; tvldump and the man pages work from it"
