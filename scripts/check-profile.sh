#!/usr/bin/env bash
# Checks that a profile of install-deps.sh installs everything its build needs: makes a fresh
# Debian 12 root (debootstrap, minbase) in a folder, copies the source in (as git tracks it),
# installs the profile there with install-deps.sh alone, and runs the profile's own command:
#   build    cmake and a build of both programs and their man pages, as scripts/run.sh builds them
#   windows  scripts/build-windows.sh (the Windows programs, their tests, the zip and the MSI)
# A package missing from the profile fails the build. Takes a while (about 20 minutes for windows
# on two cores: the download, then a build from nothing); not part of the test command. Needs root.
# Usage: check-profile.sh build|windows [FOLDER]   (FOLDER: where the root goes; default a folder
# under build-profile/)
set -euo pipefail
cd "$(dirname "$0")/.."
profile=${1:?usage: check-profile.sh build|windows [FOLDER]}
case "$profile" in
  build) command='cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j"$(nproc)"' ;;
  windows) command='bash scripts/build-windows.sh' ;;
  *)
    echo "usage: check-profile.sh build|windows [FOLDER]" >&2
    exit 2
    ;;
esac
root=$(realpath -m "${2:-build-profile/$profile}")
[ "$(id -u)" -eq 0 ] || {
  echo "check-profile: needs root (debootstrap, chroot)" >&2
  exit 1
}
command -v debootstrap >/dev/null || { apt-get update -qq && apt-get install -y -qq debootstrap; }
mirror=$(sed -n 's/^URIs: //p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
umount "$root/proc" 2>/dev/null || true
rm -rf "$root"
mkdir -p "$root"
debootstrap --variant=minbase bookworm "$root" "${mirror:-http://deb.debian.org/debian}"
mount -t proc proc "$root/proc"
trap 'umount "$root/proc" 2>/dev/null || true' EXIT
mkdir -p "$root/src"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$root/src"
chroot "$root" /bin/bash -c "cd /src && bash scripts/install-deps.sh $profile && $command"
echo "check-profile: the $profile profile builds from a fresh root"
