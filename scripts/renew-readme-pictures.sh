#!/usr/bin/env bash
# Renews the README's pictures in docs/: runs the two real-window tests (the viewer under Xvfb, the
# Windows viewer under Wine), which take their pictures into the build trees, and copies those
# pictures into docs/. The test command never changes docs/; this command does, on purpose.
# Usage: bash scripts/renew-readme-pictures.sh   (after bash scripts/test.sh, or it builds first)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
[ -x build/viewer/tvlview ] || { cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j"$(nproc)"; }
[ -f build-win/winviewer/tvlview.exe ] || bash scripts/build-windows.sh
(cd build && ctest --output-on-failure -R '^tvlview_real_window$')
bash scripts/wine-ctest.sh build-win -R '^tvlwinview_real_window$'
cp build/pictures/window.png build/pictures/open-dialog.png docs/
cp build-win/pictures/windows-window.png build-win/pictures/windows-open-dialog.png \
  build-win/pictures/windows-window-144dpi.png docs/
echo "renewed: docs/window.png docs/open-dialog.png docs/windows-window.png docs/windows-open-dialog.png docs/windows-window-144dpi.png"
