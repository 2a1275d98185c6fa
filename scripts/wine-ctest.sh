#!/usr/bin/env bash
# Runs the tests of a Windows build folder under Wine (scripts/wine-run.sh), as many side by side as
# there are processors, each in a Wine slot of its own (CTest's resource allocation, over the slots
# that wine-run.sh names in the build folder's wine-slots.json).
# Usage: wine-ctest.sh BUILD_DIR [ctest arguments]
set -euo pipefail
export TVL_WINE_SLOT_COUNT=${TVL_WINE_SLOT_COUNT:-$(nproc 2>/dev/null || echo 2)}
exec bash "$(dirname "$0")/wine-run.sh" "$1" sh -c \
  'exec ctest --output-on-failure --timeout 300 -j"$TVL_WINE_SLOT_COUNT" "$@"' wine-ctest "${@:2}"
