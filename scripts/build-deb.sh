#!/usr/bin/env bash
# Installs what building needs (the "build" profile: no test tools) and makes the Debian packages
# as Debian does, with dpkg-buildpackage from debian/: ../tvlview_VERSION_amd64.deb (and its
# -dbgsym package) beside the source folder, VERSION being debian/changelog's newest. Install it as
# root with
#   apt install ../tvlview_VERSION_amd64.deb
# or, as a user with sudo, with sudo in front. The build folder it leaves is removed by
#   debian/rules clean
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
dpkg-buildpackage -us -uc -b -jauto
ls -l "../tvlview_$(dpkg-parsechangelog -S Version)_$(dpkg-architecture -q DEB_HOST_ARCH)".deb
