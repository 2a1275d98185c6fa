#!/usr/bin/env python3
"""Prints the rows of WindowsOnlyDoubleByteCodes: where Windows decodes a byte or a pair of a
double-byte code page to a character and iconv gives none. Arguments: the folder with the
outputs of windows_probe.exe (wN.txt) and iconv_probe (lN.txt)."""
import sys


def load(path, skip):
    codes = {}
    for line in open(path).read().split('\n')[skip:]:
        p = line.split()
        if not p:
            continue
        if p[0] == 'S':
            codes[('S', int(p[1], 16))] = p[3] if p[2] != 'X' else 'X'
        else:
            codes[('P', int(p[1], 16))] = ' '.join(p[3:])
    return codes


folder = sys.argv[1]
rows = []
for page in ['932', '936', '949', '950']:
    windows = load('%s/w%s.txt' % (folder, page), 1)
    iconv = load('%s/l%s.txt' % (folder, page), 0)
    differ = sorted((k for k in windows if windows[k] != iconv.get(k)), key=lambda k: (k[0] == 'P', k[1]))
    runs = []
    for k in differ:
        unit, code = int(windows[k].split()[0], 16), k[1]
        last = runs[-1] if runs else None
        if (last and last[0] == page and last[2] + 1 == code and last[3] + code - last[1] == unit
                and code >> 8 == last[1] >> 8):
            last[2] = code
        else:
            runs.append([page, code, code, unit])
    rows += runs
cells = ['{%s, 0x%04X, 0x%04X, 0x%04X},' % tuple(r) for r in rows]
for i in range(0, len(cells), 4):
    print('    ' + ' '.join(cells[i:i + 4]))
