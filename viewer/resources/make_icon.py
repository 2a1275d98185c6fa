#!/usr/bin/env python3
"""Draws the program icon and writes tvlview.ico with three images:
32x32 in 16 colours, 32x32 in 256 colours and 16x16 in 16 colours; and tvlview.png (32x32) for
Linux desktops, whose icon themes do not read .ico files.

The picture: a sheet of paper with a blue title band and three rows of a report list.
Also the three images as PNG files (tvlview-32-16.png, tvlview-32-256.png, tvlview-16-16.png), which
the Qt viewer embeds, and the picture at 48, 64, 128 and 256 pixels (tvlview-SIZE.png) and as SVG
(tvlview.svg) for the icon themes of Linux desktops.
Run: python3 make_icon.py tvlview.ico tvlview.png
"""
import struct
import sys
import zlib

# The 16 standard colours (index: (r, g, b)).
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, GREY, SILVER, BLUE, WHITE = 0, 4, 8, 7, 12, 15


def shapes():
    """The picture as rectangles (x0, y0, x1, y1, colour) on a 32 x 32 grid, drawn in order."""
    out = [
        (4, 2, 28, 30, BLACK),      # outline of the sheet
        (5, 3, 27, 29, WHITE),      # paper
        (5, 3, 27, 9, NAVY),        # title band
        (7, 5, 17, 7, WHITE),       # caption in the band
    ]
    for i, y in enumerate((12, 17, 22)):
        out.append((7, y, 12, y + 2, BLUE if i != 1 else GREY))   # first cell of the row
        out.append((14, y, 25, y + 2, SILVER))                    # data cells
    return out


def draw(size):
    """A size x size picture of palette indices (None = transparent), top row first."""
    img = [[None] * size for _ in range(size)]
    s = size / 32.0
    for x0, y0, x1, y1, c in shapes():
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(int(x0 * s), int(x1 * s)):
                img[y][x] = c
    return img


def write_svg(out):
    """The same picture, scalable."""
    rects = ''.join(
        f'  <rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}" fill="#{r:02x}{g:02x}{b:02x}"/>\n'
        for x0, y0, x1, y1, c in shapes() for r, g, b in [VGA16[c]])
    with open(out, 'w') as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32" '
                'shape-rendering="crispEdges">\n' + rects + '</svg>\n')


def palette256():
    pal = list(VGA16)
    # A 6x6x6 colour cube and a grey ramp fill the rest.
    for r in range(6):
        for g in range(6):
            for b in range(6):
                pal.append((r * 51, g * 51, b * 51))
    while len(pal) < 256:
        v = (len(pal) - 232) * 10 + 8
        pal.append((v, v, v))
    return pal[:256]


def dib(img, bits, pal):
    size = len(img)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0, 0, 0, 0, len(pal), 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in pal)
    xor = b''
    mask = b''
    for row in reversed(img):  # bottom-up
        if bits == 4:
            line = bytearray()
            for x in range(0, size, 2):
                a, b = row[x] or 0, row[x + 1] or 0
                line.append((a << 4) | b)
        else:
            line = bytearray((c or 0) for c in row)
        line += b'\0' * (-len(line) % 4)
        xor += bytes(line)
        m = bytearray()
        for x in range(0, size, 8):
            byte = 0
            for k in range(8):
                if row[x + k] is None:
                    byte |= 0x80 >> k
            m.append(byte)
        m += b'\0' * (-len(m) % 4)
        mask += bytes(m)
    return header + palette + xor + mask


def main(out):
    images = [
        (32, 16, dib(draw(32), 4, VGA16)),
        (32, 256, dib(draw(32), 8, palette256())),
        (16, 16, dib(draw(16), 4, VGA16)),
    ]
    data = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, colours, blob in images:
        bits = 4 if colours == 16 else 8
        data += struct.pack('<BBBBHHII', size, size, colours % 256, 0, 1, bits, len(blob), offset)
        offset += len(blob)
    for _, _, blob in images:
        data += blob
    with open(out, 'wb') as f:
        f.write(data)


def write_png(out, img, pal):
    size = len(img)
    raw = b''
    for row in img:
        raw += b'\0' + b''.join(
            bytes((0, 0, 0, 0)) if c is None else bytes(pal[c]) + b'\xff' for c in row)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    with open(out, 'wb') as f:
        f.write(png)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'tvlview.ico')
    write_png(sys.argv[2] if len(sys.argv) > 2 else 'tvlview.png', draw(32), VGA16)
    # The same three images as PNG for the Qt viewer: Qt reads PNG without loading a plugin.
    write_png('tvlview-32-16.png', draw(32), VGA16)
    write_png('tvlview-32-256.png', draw(32), palette256())
    write_png('tvlview-16-16.png', draw(16), VGA16)
    # Larger sizes and a scalable picture for the icon themes of Linux desktops (docks, launchers).
    for size in (48, 64, 128, 256):
        write_png(f'tvlview-{size}.png', draw(size), VGA16)
    write_svg('tvlview.svg')
