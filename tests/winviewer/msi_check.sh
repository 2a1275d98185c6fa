#!/usr/bin/env bash
# The MSI as an administrator deploys it, under Wine in a prefix of its own: msiexec /i /qn installs
# both programs, the sample, the read-mes and the notices into Program Files, a Start-menu shortcut
# and an entry among the installed programs (name, version, publisher); the installed tvldump.exe
# reads the installed sample. Each newer version replaces the one installed, from the older
# packages given (oldest first) up to this one, leaving one entry; an older version over a newer
# one is refused with the package's message; this version again leaves one entry; msiexec /x
# removes everything. The versions are read from the packages themselves. The package's tables are
# read back with msitools as well.
# Usage: msi_check.sh MSI PREFIX VERSION OLDER_MSI...  (needs DISPLAY, as scripts/wine-ctest.sh gives)
set -euo pipefail
msi=$1 version=$3
export WINEPREFIX=$2 WINEDEBUG=-all PATH=/usr/lib/wine:$PATH
older=("${@:4}")
fail() {
  echo "FAILED: $*"
  exit 1
}
cleanup() { wineserver -k 2>/dev/null || true; }
trap cleanup EXIT
product='Tarvok Install Protokollbetrachter'
version_of() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductVersion\t//p'; }

# The tables: for all users, 64-bit, the product's name, version and icon in the installed programs.
properties=$(msiinfo export "$msi" Property | tr -d '\r')
for want in $'ALLUSERS\t1' $'ARPPRODUCTICON\ttvlview.ico' $'ProductName\t'"$product" \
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
log=$WINEPREFIX/msiexec.log
listed() { wine64 reg query "$uninstall" /s 2>/dev/null | tr -d '\r'; }
# The versions of the product among the installed programs, one a line.
installed_versions() {
  listed | awk -v product="$product" '
    /^HKEY/ { name = ""; shown = "" }
    /DisplayName/ && index($0, product) { name = 1 }
    /DisplayVersion/ { shown = $NF }
    name && shown { print shown; name = ""; shown = "" }'
}
# msiexec with a log; its exit status.
msiexec() {
  local rc=0
  rm -f "$log"
  wine64 msiexec "$@" /l*v "$(winepath -w "$log" 2>/dev/null)" </dev/null >/dev/null 2>&1 || rc=$?
  wineserver -w
  return "$rc"
}
# The shortcut: in the Start menu of all users, or (Wine) of the user.
shortcut() { find "$WINEPREFIX/drive_c" -path "*Start Menu/Programs/$product.lnk" | head -1; }

# The older versions one after another, each replacing the last: one entry at every step.
for package in "${older[@]}"; do
  msiexec /i "$(winepath -w "$package" 2>/dev/null)" /qn || fail "msiexec /i of $(version_of "$package")"
  [ "$(installed_versions)" == "$(version_of "$package")" ] ||
    fail "after installing $(version_of "$package") the installed programs show: $(installed_versions | tr '\n' ' ')"
done
msiexec /i "$(winepath -w "$msi" 2>/dev/null)" /qn || fail "msiexec /i"
for f in tvlview.exe tvldump.exe Beispiel.TVL LIESMICH.txt README.txt NOTICES.txt; do
  [ -f "$folder/$f" ] || fail "$f is not installed: $(ls "$folder" 2>&1)"
done
[ "$(installed_versions)" == "$version" ] || fail "the installed programs show: $(installed_versions | tr '\n' ' ')"
grep -q "Publisher.*Die Entwickler von tvlview" <<<"$(listed)" || fail "no publisher"
[ -n "$(shortcut)" ] || fail "no Start-menu shortcut"
rows=$(wine64 "C:\\Program Files\\tvlview\\tvldump.exe" "C:\\Program Files\\tvlview\\Beispiel.TVL" 2>/dev/null | wc -l)
[ "$rows" -eq 18 ] || fail "the installed tvldump.exe printed $rows rows of the installed sample"

# An older version over this one is refused because it found the newer one installed; nothing
# changes. The refusal is the launch condition that gives the package's message (Wine logs the
# condition's property, not the message, and shows no message without a user interface).
downgrade=$'NOT WIX_DOWNGRADE_DETECTED\tEine neuere Version von '"$product"' ist bereits installiert.'
if [ ${#older[@]} -gt 0 ]; then
  last=${older[${#older[@]}-1]}
  grep -q -F -x "$downgrade" <<<"$(msiinfo export "$last" LaunchCondition | tr -d '\r')" ||
    fail "$(version_of "$last") has no launch condition that refuses a downgrade with the message"
  if msiexec /i "$(winepath -w "$last" 2>/dev/null)" /qn; then fail "$(version_of "$last") over $version was not refused"; fi
  grep -q '^Property(S): WIX_DOWNGRADE_DETECTED = {' "$log" ||
    fail "$(version_of "$last") over $version: refused, but not for the newer version installed"
  [ "$(installed_versions)" == "$version" ] || fail "after the refusal: $(installed_versions | tr '\n' ' ')"
fi
# The same version again: repaired (or refused), one entry, every file there.
msiexec /i "$(winepath -w "$msi" 2>/dev/null)" /qn || true
[ "$(installed_versions)" == "$version" ] || fail "after $version again: $(installed_versions | tr '\n' ' ')"
[ -f "$folder/tvlview.exe" ] || fail "after $version again tvlview.exe is gone"

msiexec /x "$(winepath -w "$msi" 2>/dev/null)" /qn || fail "msiexec /x"
[ ! -e "$folder" ] || fail "left behind: $(ls -A "$folder")"
[ -z "$(shortcut)" ] || fail "the shortcut is left behind"
[ -z "$(installed_versions)" ] || fail "still among the installed programs: $(installed_versions | tr '\n' ' ')"
if wine64 reg query 'HKLM\Software\tvlview' >/dev/null 2>&1; then fail "HKLM\Software\tvlview is left behind"; fi
echo "the MSI installs for all users with a shortcut and an entry, replaces each older version, refuses" \
  "an older one over it, and uninstalls clean"
