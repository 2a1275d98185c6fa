#!/usr/bin/env bash
# Installs the Debian 12 packages that tvlview needs to build, run and test.
# This is the one list of system packages of the project; the README and CI both use it.
# Skips apt entirely when every package is already present. python3 is for the icon recipe and the
# benchmark report; locales for the regional-settings tests (localedef); dpkg-dev and man-db make
# and check the Debian package (dpkg-shlibdeps, man -l); python3-distributed (Dask) runs the
# recipe for converting many logs in its test, openssl makes the certificates of its TLS cluster;
# mingw-w64, Debian's GoogleTest sources and Wine build the Windows programs and run their tests;
# fonts-wine gives Wine the fonts of a Windows desktop (Tahoma, which the window uses, and
# Marlett). The scripts need nothing beyond these and Debian's essential packages.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkgconf
  qt6-base-dev qt6-translations-l10n
  zlib1g-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick
  clang libclang-rt-14-dev
  valgrind
  python3 locales
  dpkg-dev man-db
  python3-distributed openssl
  g++-mingw-w64-x86-64 libz-mingw-w64-dev googletest wine wine64 fonts-wine
)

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
