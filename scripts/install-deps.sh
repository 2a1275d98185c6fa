#!/usr/bin/env bash
# Installs the Debian 12 packages that tvlview needs to build, run and test.
# This is the one list of system packages of the project; the README, CI and the package build use
# it. Usage: install-deps.sh [build|test]
# Skips apt entirely when every package is already present. python3 is for the icon recipe and the
# benchmark report; locales for the regional-settings tests (localedef); dpkg-dev and man-db make
# and check the Debian package (dpkg-shlibdeps, man -l; CPack finds the programs with file);
# python3-distributed (Dask) runs the
# recipe for converting many logs in its test, openssl makes the certificates of its TLS cluster;
# python3-pandas and sqlite3 read the README's recipes back as their users do;
# mingw-w64, Debian's GoogleTest sources and Wine build the Windows programs and run their tests;
# fonts-wine gives Wine the fonts of a Windows desktop (Tahoma, which the window uses, and
# Marlett). The scripts need nothing beyond these and Debian's essential packages.
set -euo pipefail

# Two profiles: "build" is what building the programs and the Debian package needs (about 100 MB);
# "test" (the default) adds what the tests run: Xvfb and xdotool for the real windows, the fonts of
# the picture tests (DejaVu Sans, Liberation Sans, Noto Sans), clang and valgrind for the checking build,
# mingw-w64 and Wine for the Windows programs, Dask, lintian.
profile=${1:-test}
BUILD_PACKAGES=(
  build-essential cmake pkgconf
  qt6-base-dev qt6-translations-l10n
  zlib1g-dev
  dpkg-dev file
)
TEST_PACKAGES=(
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick
  fonts-dejavu-core fonts-liberation2 fonts-noto-core
  clang libclang-rt-14-dev
  valgrind
  python3 locales
  man-db lintian
  python3-distributed openssl python3-pandas sqlite3
  g++-mingw-w64-x86-64 libz-mingw-w64-dev googletest wine wine64 fonts-wine
)
case "$profile" in
  build) PACKAGES=("${BUILD_PACKAGES[@]}") ;;
  test) PACKAGES=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *)
    echo "usage: install-deps.sh [build|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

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

echo "install-deps: installing ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
