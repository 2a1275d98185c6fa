#!/usr/bin/env bash
# The Debian packages as Debian builds them: from a clean copy of the source, dpkg-buildpackage
# makes the source package (-S) and the binary packages (-b) with debhelper. The binary package is
# named as Debian names packages, carries the programs, the desktop entry, the AppStream data, the
# icon at its sizes, the man pages in English and German, the copyright file, the changelog and the
# examples; depends on what the programs link and load, recommends and suggests what parts of it
# need; is built with Debian's hardening; has its debugging symbols beside it; and lintian finds
# nothing in source or binaries but the placeholder address of the maintainer. Installed into a
# scratch root, tvldump reads the sample from there and the AppStream data validates with it.
# Usage: deb_check.sh SOURCE_DIR WORK_DIR VERSION
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$2
version=$3
fail() {
  echo "FAILED: $*"
  exit 1
}
rm -rf "$work"
tree=$work/tvlview-$version
mkdir -p "$tree"
# A clean copy: no build folders, no repository.
tar -C "$source_dir" --exclude='./build' --exclude='./build-*' --exclude=./.git --exclude=./obj-\* -cf - . |
  tar -C "$tree" -xf -
(cd "$tree" && dpkg-buildpackage -us -uc -S -d >"$work/source.log" 2>&1) || { tail -30 "$work/source.log"; fail "dpkg-buildpackage -S"; }
# The suite runs once, in the project's own build; the package's build only makes the package.
(cd "$tree" && DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }nocheck" dpkg-buildpackage -us -uc -b -jauto >"$work/binary.log" 2>&1) ||
  { tail -40 "$work/binary.log"; fail "dpkg-buildpackage -b"; }
deb=$work/tvlview_${version}_amd64.deb
dbgsym=$work/tvlview-dbgsym_${version}_amd64.deb
for f in "$deb" "$dbgsym" "$work/tvlview_$version.dsc" "$work/tvlview_$version.tar.xz" "$work/tvlview_${version}_amd64.changes"; do
  [ -f "$f" ] || fail "no $f: $(ls "$work")"
done

# Each output is read whole before it is searched: under pipefail, a grep -q that stops at its match
# would fail the pipe by the writer's broken pipe.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tvlview ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 zlib1g; do
  grep -q "\b$lib (>=" <<<"$(field Depends)" || fail "Depends lacks $lib: $(field Depends)"
done
[ "$(field Recommends)" = qt6-wayland ] || fail "Recommends: $(field Recommends)"
[ "$(field Suggests)" = python3-distributed ] || fail "Suggests: $(field Suggests)"
grep -q '^viewer for Tarvok Install logs$' <<<"$(field Description)" || fail "Description: $(field Description)"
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
./usr/share/doc/tvlview/examples/sample.TVL
./usr/share/doc/tvlview/examples/tvldump_dask.py
./usr/share/icons/hicolor/128x128/apps/tvlview.png
./usr/share/icons/hicolor/16x16/apps/tvlview.png
./usr/share/icons/hicolor/256x256/apps/tvlview.png
./usr/share/icons/hicolor/32x32/apps/tvlview.png
./usr/share/icons/hicolor/48x48/apps/tvlview.png
./usr/share/icons/hicolor/64x64/apps/tvlview.png
./usr/share/icons/hicolor/scalable/apps/tvlview.svg
./usr/share/man/de/man1/tvldump.1.gz
./usr/share/man/de/man1/tvlview.1.gz
./usr/share/man/man1/tvldump.1.gz
./usr/share/man/man1/tvlview.1.gz
./usr/share/metainfo/org.tvlview.tvlview.metainfo.xml"
got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$got" = "$want" ] || fail "the package holds:"$'\n'"$got"
symbols=$(dpkg-deb -c "$dbgsym" | awk '$1 !~ /^d/ { print $6 }' | grep -c '^./usr/lib/debug/.build-id/.*\.debug$' || true)
[ "$symbols" -eq 2 ] || fail "the -dbgsym package holds $symbols files of debugging symbols"

root=$work/root
dpkg-deb -x "$deb" "$root"
[ "$("$root/usr/bin/tvldump" --version)" = "tvldump $version" ] || fail "tvldump --version from the package"
rows=$("$root/usr/bin/tvldump" "$root/usr/share/doc/tvlview/examples/sample.TVL" | wc -l)
[ "$rows" -eq 18 ] || fail "tvldump from the package printed $rows rows of its sample"
# Debian's hardening: position independent, relocations bound at start and read-only, the stack
# protector, fortified calls, and the flags dpkg-buildflags gives in the build's commands.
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
symbols=$(readelf --dyn-syms -W "$root/usr/bin/tvlview")
grep -q '__[a-z]*_chk@' <<<"$symbols" || fail "tvlview calls no fortified function"
# Only dpkg-buildflags maps the build's folder out of the debugging information.
grep -q -F -- "-ffile-prefix-map=$tree=." "$work/binary.log" || fail "the build did not take dpkg-buildflags' flags"

libraries=$(ldd "$root/usr/bin/tvlview")
if grep -q "not found" <<<"$libraries"; then fail "tvlview lacks libraries: $libraries"; fi
grep -q '^Exec=tvlview$' "$root/usr/share/applications/tvlview.desktop" || fail "desktop entry"
# The AppStream data with the desktop entry and the icon it names, as a software centre reads them.
if command -v appstreamcli >/dev/null; then
  appstream=$(appstreamcli validate-tree --no-net "$root" 2>&1) || fail "appstreamcli validate-tree: $appstream"
fi
for page in man1/tvldump man1/tvlview de/man1/tvldump de/man1/tvlview; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$root/usr/share/man/$page.1.gz" >/dev/null 2>&1 || fail "man -l $page.1.gz"
done

# lintian, where it is installed: in source and binaries, nothing but the placeholder address of the
# maintainer and the few findings of kinds that do not fit a package of this project (named here).
if command -v lintian >/dev/null; then
  findings=$(cd "$work" && lintian -EvIL +pedantic --tag-display-limit 0 \
    --suppress-tags bogus-mail-host,bogus-mail-host-in-debian-changelog \
    "tvlview_${version}_amd64.changes" "tvlview_$version.dsc" 2>&1 | grep -v 'running with root privileges' |
    grep '^[EWIPX]:' || true)
  known=$(sed '/^#/d;/^$/d' "$source_dir/tests/packaging/lintian-known" | paste -sd'|')
  unexpected=$(grep -v -E "${known:-^\$}" <<<"$findings" || true)
  [ -z "$unexpected" ] || fail "lintian:"$'\n'"$unexpected"
fi
echo "tvlview_$version: source and binary packages built by dpkg-buildpackage; fields, contents, dependencies and hardening right; tvldump, the man pages and the AppStream data work from it"
