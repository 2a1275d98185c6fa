#!/usr/bin/env python3
"""The Windows programs start on the oldest Windows their manifests name (Windows 7): every
function they import comes from a library that Windows 7 has, under a name that library exports
there. Checked on the programs' import tables (objdump -p) against what changed since Windows 7:
the Script functions of Uniscribe are exported by Windows 7's USP10.dll (newer import libraries
of gdi32 take them from GDI32.dll, which has them from Windows 8 on); the functions below came
with Windows 8 or later and may only be looked up at run time (GetProcAddress); and the universal
C run time (api-ms-win-crt-*) is not on a Windows 7 without its update.

Usage: imports_check.py OBJDUMP MANIFEST PROGRAM...
"""
import re
import subprocess
import sys

WINDOWS_7 = "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"

# Libraries of Windows 7 that the programs may import from.
LIBRARIES = {"kernel32.dll", "user32.dll", "gdi32.dll", "usp10.dll", "comctl32.dll", "comdlg32.dll",
             "msvcrt.dll", "shell32.dll", "advapi32.dll", "ole32.dll", "version.dll", "shlwapi.dll",
             "uxtheme.dll", "dwmapi.dll"}

# Functions that came after Windows 7 (their documented minimum is Windows 8 or later).
LATER = {"GetDpiForWindow", "GetDpiForSystem", "GetSystemMetricsForDpi", "AdjustWindowRectExForDpi",
         "SetThreadDpiAwarenessContext", "SetProcessDpiAwarenessContext", "GetDpiForMonitor",
         "SetProcessDpiAwareness", "EnableNonClientDpiScaling", "SystemParametersInfoForDpi",
         "GetSystemTimePreciseAsFileTime", "CreateFile2", "WaitOnAddress", "WakeByAddressSingle",
         "WakeByAddressAll", "SetThreadDescription", "GetThreadDescription", "PrefetchVirtualMemory",
         "GetOverlappedResultEx", "CopyFile2", "GetCurrentPackageId", "CreateFileMappingFromApp"}


def imports(objdump, program):
    """{library: [function, ...]} of program's import table."""
    out = subprocess.run([objdump, "-p", program], capture_output=True, text=True, check=True).stdout
    table, library = {}, None
    for line in out.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            library = m.group(1).lower()
            table[library] = []
            continue
        m = re.match(r"\s*[0-9a-f]+\s+\d+\s+(\S+)$", line)
        if library is not None and m:
            table[library].append(m.group(1))
    return table


def main():
    objdump, manifest, programs = sys.argv[1], sys.argv[2], sys.argv[3:]
    failures = []
    with open(manifest, encoding="utf-8") as f:
        if WINDOWS_7 not in f.read():
            failures.append(f"{manifest}: Windows 7 is not named (then this check checks too much)")
    for program in programs:
        table = imports(objdump, program)
        if not table:
            failures.append(f"{program}: no import table read")
        for library, functions in table.items():
            if library not in LIBRARIES:
                failures.append(f"{program}: imports from {library}, which Windows 7 lacks")
            for function in functions:
                if function.startswith("Script") and library != "usp10.dll":
                    failures.append(f"{program}: {function} from {library}, not USP10.dll")
                if function in LATER:
                    failures.append(f"{program}: {function} from {library} came after Windows 7")
        print(f"{program}: " + ", ".join(f"{lib} ({len(fns)})" for lib, fns in sorted(table.items())))
    for failure in failures:
        print(failure)
    print(f"{len(programs) - len({f.split(':')[0] for f in failures})} passed, "
          f"{len({f.split(':')[0] for f in failures})} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
