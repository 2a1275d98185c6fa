#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, stage by stage:
#   1. the normal build (g++, Release): every test once (unit, viewer, pictures, tvldump, real
#      windows, packages, recipes, leak checks);
#   2. the Windows build (mingw-w64, run under Wine): the core's and the viewer's tests, the zip
#      and the MSI, and tvldump.exe compared byte for byte with the Linux tvldump;
#   3. the checking build (clang, AddressSanitizer + UndefinedBehaviorSanitizer, libFuzzer): the
#      code paths where memory can go wrong (the unit tests, tvldump, the viewer offscreen, one
#      picture configuration per style and scale) and a short fixed run of each fuzz target;
#   4. tvldump and its tests that run several jobs under ThreadSanitizer.
# The builds share the first one's compiled locales. Every stage whose build succeeded runs its
# tests, whatever an earlier stage's tests gave; at the end a table says, stage by stage, how many
# tests ran and passed and how long it took. Exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
locales=$PWD/build/locales
# ccache (where installed) finds what it compiled before in any clone of the project.
export CCACHE_BASEDIR=$PWD

summary=()
failed=0
all_tests=0
all_passed=0

# stage NAME COMMAND...: runs a stage, says so, and records its time (and, for a CTest run, its
# counts, read from CTest's closing line).
stage() {
  local name=$1
  shift
  echo
  echo "=== test.sh: ${name} ==="
  local start log rc tests="" passed=""
  start=$(date +%s)
  log=$(mktemp)
  "$@" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    tests=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((tests - $(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")))
    all_tests=$((all_tests + tests))
    all_passed=$((all_passed + passed))
  fi
  rm -f "$log"
  summary+=("$(printf '%-28s %6s %7s %8s  %s' "$name" "${tests:--}" "${passed:--}" "$(($(date +%s) - start))" \
    "$([ "$rc" -eq 0 ] && echo ok || echo FAILED)")")
  [ "$rc" -eq 0 ] || failed=1
  return "$rc"
}

report() {
  echo
  echo "=== test.sh: summary ==="
  printf '%-28s %6s %7s %8s\n' stage tests passed seconds
  printf '%s\n' "${summary[@]}"
  echo "total: ${all_passed} passed, $((all_tests - all_passed)) failed"
}
trap report EXIT

stage "install packages" bash scripts/install-deps.sh || exit 1

if stage "release: build" sh -c "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTVL_BUILD_TESTS=ON \
    -DTVL_BUILD_BENCH=ON && cmake --build build -j$jobs"; then
  stage "release: tests" sh -c "cd build && ctest --output-on-failure -j$jobs"
fi

if stage "windows: build" bash scripts/build-windows.sh; then
  stage "windows: tests (Wine)" bash scripts/wine-ctest.sh build-win
fi

if stage "checking: build" sh -c "cmake -S . -B build-check -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVL_SANITIZE=ON -DTVL_FUZZ=ON -DTVL_BUILD_BENCH=OFF \
    -DTVL_LOCPATH='$locales' && cmake --build build-check -j$jobs"; then
  stage "checking: tests" sh -c "cd build-check && ctest --output-on-failure -j$jobs"
fi

if stage "threads: build" sh -c "cmake -S . -B build-tsan -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVL_TSAN=ON -DTVL_BUILD_VIEWER=OFF -DTVL_BUILD_BENCH=OFF \
    -DTVL_LOCPATH='$locales' && cmake --build build-tsan -j$jobs --target tvldump tvldump_tests"; then
  stage "threads: tests" sh -c "cd build-tsan && ctest --output-on-failure -L jobs"
fi

exit "$failed"
