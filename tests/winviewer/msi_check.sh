#!/usr/bin/env bash
# The MSI as an administrator deploys it, under Wine in a prefix of its own: msiexec /i /qn installs
# both programs, the sample, the read-mes and the notices into Program Files, a Start-menu shortcut
# and an entry among the installed programs (name, version, publisher); the installed tvldump.exe
# reads the installed sample; a newer version replaces an older one; msiexec /x removes everything.
# The package's tables are read back with msitools as well.
# Usage: msi_check.sh MSI OLDER_MSI PREFIX VERSION  (needs DISPLAY, as scripts/wine-ctest.sh gives)
set -euo pipefail
msi=$1 older=$2 version=$4
export WINEPREFIX=$3 WINEDEBUG=-all PATH=/usr/lib/wine:$PATH
fail() {
  echo "FAILED: $*"
  exit 1
}
cleanup() { wineserver -k 2>/dev/null || true; }
trap cleanup EXIT

# The tables: for all users, 64-bit, the product's name, version and icon in the installed programs.
properties=$(msiinfo export "$msi" Property | tr -d '\r')
for want in $'ALLUSERS\t1' $'ARPPRODUCTICON\ttvlview.ico' $'ProductName\tTarvok Install Protokollbetrachter' \
  $'ProductVersion\t'"$version" $'Manufacturer\tDie Entwickler von tvlview'; do
  grep -q -F -x "$want" <<<"$properties" || fail "Property lacks $want"
done
grep -q '^Template: x64;' <<<"$(msiinfo suminfo "$msi")" || fail "not a package for 64-bit Windows"
grep -q 'RemoveExistingProducts' <<<"$(msiinfo export "$msi" InstallExecuteSequence)" || fail "no major upgrade"

rm -rf "$WINEPREFIX"
wine64 wineboot -i >/dev/null 2>&1
wineserver -w
folder=$WINEPREFIX/drive_c/Program\ Files/tvlview
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
listed() { wine64 reg query "$uninstall" /s 2>/dev/null | tr -d '\r'; }
msiexec() { wine64 msiexec "$@" </dev/null >/dev/null 2>&1; wineserver -w; }
# The shortcut: in the Start menu of all users, or (Wine) of the user.
shortcut() { find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Tarvok Install Protokollbetrachter.lnk' | head -1; }

msiexec /i "$(winepath -w "$older" 2>/dev/null)" /qn || fail "msiexec /i of the older version"
grep -q 'DisplayVersion.*0\.9\.0\.0' <<<"$(listed)" || fail "the older version is not listed"
msiexec /i "$(winepath -w "$msi" 2>/dev/null)" /qn || fail "msiexec /i"
for f in tvlview.exe tvldump.exe Beispiel.TVL LIESMICH.txt README.txt NOTICES.txt; do
  [ -f "$folder/$f" ] || fail "$f is not installed: $(ls "$folder" 2>&1)"
done
entries=$(listed)
grep -q 'DisplayName.*Tarvok Install Protokollbetrachter' <<<"$entries" || fail "not among the installed programs"
grep -q -F "$version" <<<"$(grep DisplayVersion <<<"$entries")" || fail "the installed programs do not show $version"
grep -q 'Publisher.*Die Entwickler von tvlview' <<<"$entries" || fail "no publisher"
# A major upgrade: the older version is gone from the installed programs.
if grep -q 'DisplayVersion.*0\.9\.0\.0' <<<"$entries"; then fail "the older version is still listed"; fi
[ -n "$(shortcut)" ] || fail "no Start-menu shortcut"
rows=$(wine64 "C:\\Program Files\\tvlview\\tvldump.exe" "C:\\Program Files\\tvlview\\Beispiel.TVL" 2>/dev/null | wc -l)
[ "$rows" -eq 18 ] || fail "the installed tvldump.exe printed $rows rows of the installed sample"

msiexec /x "$(winepath -w "$msi" 2>/dev/null)" /qn || fail "msiexec /x"
[ ! -e "$folder" ] || fail "left behind: $(ls -A "$folder")"
[ -z "$(shortcut)" ] || fail "the shortcut is left behind"
if grep -q 'Tarvok Install Protokollbetrachter' <<<"$(listed)"; then fail "still among the installed programs"; fi
echo "the MSI installs for all users with a shortcut and an entry, replaces an older version, and uninstalls clean"
