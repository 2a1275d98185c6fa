#!/usr/bin/env bash
# Runs the Windows viewer's benchmark (tvlwinbench.exe) under Wine as the tests run (scripts/wine-run.sh);
# prints what it prints.
# Usage: wine_bench.sh BUILD_WIN [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
exec bash "$(dirname "$0")/../scripts/wine-run.sh" "$build" wine64 "$build/bench/tvlwinbench.exe" "${2:-30}"
