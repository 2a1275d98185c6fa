#!/usr/bin/env bash
# Installs what building needs (the "build" profile: no test tools), builds everything that
# `cmake --install build` installs (the viewer, tvldump, their man pages) without tests and
# benchmarks, and starts the viewer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTVL_BUILD_TESTS=OFF -DTVL_BUILD_BENCH=OFF
cmake --build build -j"$(nproc 2>/dev/null || echo 2)"
exec build/viewer/tvlview
