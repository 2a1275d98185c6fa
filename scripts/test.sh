#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. the normal build (g++, Release): unit, viewer, tvldump and real-window tests;
#   2. the Windows build (mingw-w64, run under Wine): the core's tests, and tvldump.exe compared
#      byte for byte with the Linux tvldump;
#   3. the checking build (clang, AddressSanitizer + UndefinedBehaviorSanitizer, libFuzzer):
#      the same tests once more, plus a short fixed run of each fuzz target;
#   4. tvldump and its tests under ThreadSanitizer, for the tests that run several jobs.
# The builds share the first one's compiled locales. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTVL_BUILD_TESTS=ON -DTVL_BUILD_BENCH=ON
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

bash scripts/build-windows.sh
bash scripts/wine-ctest.sh build-win

locales=$PWD/build/locales
cmake -S . -B build-check -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTVL_SANITIZE=ON -DTVL_FUZZ=ON -DTVL_BUILD_BENCH=OFF -DTVL_LOCPATH="$locales"
cmake --build build-check -j"$jobs"
(cd build-check && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-tsan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTVL_TSAN=ON -DTVL_BUILD_VIEWER=OFF -DTVL_BUILD_BENCH=OFF -DTVL_LOCPATH="$locales"
cmake --build build-tsan -j"$jobs" --target tvldump tvldump_tests
(cd build-tsan && ctest --output-on-failure -L jobs)
