#!/usr/bin/env bash
# Installs what building needs (the "build" profile: no test tools), builds tvlview and tvldump
# (Release, no tests) in build-deb/ and makes the Debian package build-deb/tvlview_1.0.0.4_amd64.deb.
# Install it as root with   apt install ./build-deb/tvlview_1.0.0.4_amd64.deb
# or, as a user with sudo,  sudo apt install ./build-deb/tvlview_1.0.0.4_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DTVL_BUILD_TESTS=OFF -DTVL_BUILD_BENCH=OFF
cmake --build build-deb -j"$(nproc 2>/dev/null || echo 2)"
(cd build-deb && cpack -G DEB)
ls -l build-deb/tvlview_*.deb
