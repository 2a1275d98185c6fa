#!/usr/bin/env bash
# Runs a command of a Windows build's test in the Wine slot that CTest gave it: a prefix and an X
# display of its own (scripts/wine-run.sh makes the slots and names them in TVL_WINE_SLOTS; CTest
# names the test's slot in CTEST_RESOURCE_GROUP_0_WINE). Without a slot the caller's WINEPREFIX
# and DISPLAY stand.
# Usage: wine-slot.sh PROGRAM.exe [ARGUMENTS...]   (the cross build's emulator: runs it under Wine)
#        wine-slot.sh --run COMMAND [ARGUMENTS...]  (a check that starts Wine itself)
set -euo pipefail
if [ -n "${CTEST_RESOURCE_GROUP_0_WINE:-}" ] && [ -n "${TVL_WINE_SLOTS:-}" ]; then
  slot=${CTEST_RESOURCE_GROUP_0_WINE#id:}
  slot=${slot%%,*}
  source "$TVL_WINE_SLOTS/slot-$slot.env"
fi
if [ "${1:-}" = --run ]; then
  shift
  exec "$@"
fi
exec /usr/lib/wine/wine64 "$@"
