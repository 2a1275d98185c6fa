#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64 into build-win/ (tvldump.exe in build-win/dump).
# With a Linux build in build/, the Windows tests also compare tvldump.exe with its tvldump.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh windows
# With a Linux build in build/, the Windows build takes its compiled locales too.
linux=()
[ -x build/dump/tvldump ] && linux=(-DTVL_LINUX_BUILD="$PWD/build")
[ -d build/locales ] && linux+=(-DTVL_LOCPATH="$PWD/build/locales")
# The tool chain is chosen when the folder is first configured (CMake takes it only then).
[ -f build-win/CMakeCache.txt ] || linux+=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake)
cmake -S . -B build-win -DCMAKE_BUILD_TYPE=Release "${linux[@]}"
cmake --build build-win -j"$(nproc 2>/dev/null || echo 2)"
