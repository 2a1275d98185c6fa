#!/usr/bin/env bash
# Installs the Debian 12 packages that tvlview needs to build, run and test.
# This is the one list of system packages of the project; the README, CI and the package build use
# it. Usage: install-deps.sh [build|windows|test]
# Skips apt entirely when every package is already present. python3 is for the icon recipe and the
# benchmark report; locales for the regional-settings tests (localedef); dpkg-dev and debhelper
# make the Debian packages (dpkg-buildpackage, dh), man-db, lintian and appstream check them and the
# man pages; python3-distributed (Dask) runs the
# recipe for converting many logs in its test, openssl makes the certificates of its TLS cluster;
# python3-pandas and sqlite3 read the README's recipes back as their users do, and so does DuckDB's
# package for Node.js, which the test takes from the npm registry with nodejs's npm;
# mingw-w64, Debian's GoogleTest sources and Wine build the Windows programs and run their tests;
# fonts-wine gives Wine the fonts of a Windows desktop (Tahoma, which the window uses, and
# Marlett); wixl makes the MSI and msitools reads it back. The scripts need nothing beyond these and
# Debian's essential packages.
set -euo pipefail

# Three profiles: "build" is what building the programs and the Debian package needs (about 200 MB);
# "windows" adds what cross-building the Windows programs, their tests and the MSI needs (the tests'
# compiled locales among them: locales);
# "test" (the default) adds what the tests run: Xvfb and xdotool for the real windows (and libXtst
# and NumPy for the watcher of the Windows list's pictures), the fonts of
# the picture tests (DejaVu Sans, Liberation Sans, Noto Sans) and the Adwaita styles a GNOME desktop
# brings (their rows are taller than Fusion's), clang and valgrind for the checking build, ccache
# (a build of sources compiled before takes seconds),
# mingw-w64 and Wine for the Windows programs, Dask, lintian.
profile=${1:-test}
BUILD_PACKAGES=(
  build-essential cmake pkgconf
  qt6-base-dev qt6-translations-l10n
  zlib1g-dev
  dpkg-dev debhelper
)
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 libz-mingw-w64-dev googletest wixl wixl-data locales)
TEST_PACKAGES=(
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick libxtst6 python3-numpy
  fonts-dejavu-core fonts-liberation2 fonts-noto-core adwaita-qt6
  clang libclang-rt-14-dev
  valgrind ccache
  python3 locales
  man-db lintian appstream
  python3-distributed openssl python3-pandas sqlite3 nodejs
  "${WINDOWS_PACKAGES[@]}" wine wine64 fonts-wine msitools
)
case "$profile" in
  build) PACKAGES=("${BUILD_PACKAGES[@]}") ;;
  windows) PACKAGES=("${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}") ;;
  test) PACKAGES=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *)
    echo "usage: install-deps.sh [build|windows|test]" >&2
    exit 2
    ;;
esac

# A package counts as installed when it is unpacked and configured; one whose triggers are still to
# run (another apt was interrupted, or is busy) is usable as it is.
missing=()
for p in "${PACKAGES[@]}"; do
  case "$(dpkg-query -W -f='${db:Status-Want} ${db:Status-Status}' "$p" 2>/dev/null)" in
    "install installed" | "install triggers-pending" | "install triggers-awaited") ;;
    *) missing+=("$p") ;;
  esac
done

# Debian's nodejs has its npm in a package of its own; a nodejs from elsewhere (NodeSource's) brings
# its own npm, which Debian's would conflict with.
if [ "$profile" = test ] && ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: not root and no sudo; as root, run: apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  SUDO="sudo"
fi

# Another apt may be running (a fresh desktop runs unattended upgrades): apt-get waits for the
# package database's lock (DPkg::Lock::Timeout); for the package lists' lock, which that setting does
# not cover, the update is tried again until the other apt is done.
wait_seconds=${TVL_APT_WAIT_SECONDS:-900}
retry_seconds=${TVL_APT_RETRY_SECONDS:-5}
apt=($SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$wait_seconds")
echo "install-deps: installing ${missing[*]}"
waited=0
while :; do
  if errors=$("${apt[@]}" update -qq 2>&1 >/dev/null); then
    break
  fi
  if ! grep -q 'Could not get lock' <<<"$errors" || [ "$waited" -ge "$wait_seconds" ]; then
    printf '%s\n' "$errors" >&2
    exit 1
  fi
  [ "$waited" -gt 0 ] || echo "install-deps: another apt holds the package lists; waiting for it"
  sleep "$retry_seconds"
  waited=$((waited + retry_seconds))
done
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
