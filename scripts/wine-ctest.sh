#!/usr/bin/env bash
# Runs the tests of a Windows build folder under Wine (scripts/wine-run.sh).
# Usage: wine-ctest.sh BUILD_DIR [ctest arguments]
set -euo pipefail
exec bash "$(dirname "$0")/wine-run.sh" "$1" ctest --output-on-failure --timeout 300 "${@:2}"
