#!/usr/bin/env bash
# Installs what is missing, builds tvlview and tvldump (Release, no tests) in build-deb/ and makes
# the Debian package build-deb/tvlview_1.0.0.4_amd64.deb. Install it with
#   sudo apt install ./build-deb/tvlview_1.0.0.4_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DTVL_BUILD_TESTS=OFF -DTVL_BUILD_BENCH=OFF
cmake --build build-deb -j"$(nproc 2>/dev/null || echo 2)"
(cd build-deb && cpack -G DEB)
ls -l build-deb/tvlview_*.deb
