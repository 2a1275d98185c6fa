#!/usr/bin/env bash
# install-deps.sh against stand-ins for dpkg-query and apt-get: a package whose triggers are still
# pending counts as installed; a package missing is installed after another apt lets go of the
# package lists, with apt-get told to wait for the package database; a failure of another kind
# ends the script at once with apt's message.
# Usage: install_deps_check.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}
mkdir "$work/bin"
# dpkg-query: the state each package is in, from $work/states ("name want status" lines).
cat >"$work/bin/dpkg-query" <<'STANDIN'
#!/usr/bin/env bash
name=${!#}
line=$(grep "^$name " "$STATES") || { echo "dpkg-query: no packages found matching $name" >&2; exit 1; }
read -r _ want status <<<"$line"
printf '%s %s' "$want" "$status"
STANDIN
# apt-get: records its arguments; "update" fails with the lock message while $work/held holds a
# count above zero, or with another message when $work/broken exists.
cat >"$work/bin/apt-get" <<'STANDIN'
#!/usr/bin/env bash
echo "$*" >>"$CALLS"
if [[ " $* " == *" update "* ]]; then
  if [ -f "$WORK/broken" ]; then echo "E: The repository is not signed." >&2; exit 100; fi
  held=$(cat "$WORK/held")
  if [ "$held" -gt 0 ]; then
    echo $((held - 1)) >"$WORK/held"
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    exit 100
  fi
fi
exit 0
STANDIN
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*
export PATH=$work/bin:$PATH STATES=$work/states CALLS=$work/calls WORK=$work TVL_APT_RETRY_SECONDS=0

# Every package of the build profile as "install ok installed", one of them with pending triggers.
packages=$(sed -n '/^BUILD_PACKAGES=(/,/^)/p' "$source_dir/scripts/install-deps.sh" | sed '1d;$d' | tr -s ' \n' '\n' |
  sed '/^$/d')
[ "$(wc -l <<<"$packages")" -ge 5 ] || fail "the build profile's packages were not found: $packages"
for p in $packages; do echo "$p install installed"; done >"$work/states"
first=$(head -1 <<<"$packages")
sed -i "s/^$first .*/$first install triggers-pending/" "$work/states"
: >"$work/calls"
out=$(bash "$source_dir/scripts/install-deps.sh" build 2>&1) || fail "with triggers pending: $out"
grep -q 'all packages present' <<<"$out" || fail "triggers pending taken as missing: $out"
[ ! -s "$work/calls" ] || fail "apt-get was called: $(cat "$work/calls")"

# One package missing, and another apt holding the lists for three tries.
second=$(sed -n 2p <<<"$packages")
sed -i "s/^$second .*/$second deinstall not-installed/" "$work/states"
echo 3 >"$work/held"
out=$(bash "$source_dir/scripts/install-deps.sh" build 2>&1) || fail "while another apt held the lists: $out"
grep -q 'waiting' <<<"$out" || fail "no word of waiting: $out"
[ "$(grep -c ' update' "$work/calls")" -eq 4 ] || fail "updates tried: $(cat "$work/calls")"
grep -q "DPkg::Lock::Timeout=[1-9].* install .*--no-install-recommends $second\$" "$work/calls" ||
  fail "the install: $(cat "$work/calls")"

# Another failure: at once, with apt's message and no install.
: >"$work/calls"
touch "$work/broken"
if out=$(bash "$source_dir/scripts/install-deps.sh" build 2>&1); then fail "a broken update succeeded"; fi
grep -q 'not signed' <<<"$out" || fail "apt's message is lost: $out"
[ "$(grep -c '' "$work/calls")" -eq 1 ] || fail "after a failed update: $(cat "$work/calls")"
echo "install-deps: checked"
