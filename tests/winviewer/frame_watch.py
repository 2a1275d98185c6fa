#!/usr/bin/env python3
"""Every picture a Wine program puts on one X window, in order, for the real-window check of opens.

The X server's RECORD extension hands over every drawing request of every client as the server
carries it out, none left out however busy the machine is. Wine draws a window by putting its
pictures (PutImage; the server must not offer MIT-SHM, whose pictures live in memory that is
rewritten before they could be read); this replays those puts on the window's picture taken at the
start, and so has the window's picture after every request, which polling the screen would miss.

Commands, one a line on standard input; answers on standard output:
  look        the list's picture before the open dialog comes; answers "looked"
  open NAME   an open begins (the dialog is about to close); answers "opening NAME"
  judge       the open has come to rest: answers with its verdict (below), then "end"
  fresh       the list has been drawn anew from outside since the last open came to rest: answers
              "fresh NAME same", or "fresh NAME differs N" (N pixels of the whole list, its header
              and scroll bars included, differ from the open's last picture; both as PNG in SHOTS)
An open is judged in AREA (the list's rectangle on the screen) less the column BAR_X..BAR_W of its
vertical scroll bar and the band HBAR_Y..HBAR_H of its horizontal one, which the system draws at
its own moment. Each picture between the first and the last must be the old list (the first
picture, or the one before the dialog came: the list's focus comes back as the dialog goes) or the
new one (the last picture): nothing emptied, no old rows beside new ones, nothing shifted, no
header apart from its rows. The verdict: "verdict NAME good|bad N C" (N: the pictures on the way
that are neither, C: the pixels the open changed), one line per picture with how long it was on
the screen, and for a bad open every picture as a PNG file in SHOTS.

Usage: frame_watch.py WINDOW AREA_X AREA_Y AREA_W AREA_H BAR_X BAR_W HBAR_Y HBAR_H SHOTS
"""

import ctypes
import ctypes.util
import os
import select
import struct
import sys
import zlib

import numpy as np

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")


class Range8(ctypes.Structure):
    _fields_ = [("first", ctypes.c_ubyte), ("last", ctypes.c_ubyte)]


class Range16(ctypes.Structure):
    _fields_ = [("first", ctypes.c_ushort), ("last", ctypes.c_ushort)]


class ExtRange(ctypes.Structure):
    _fields_ = [("ext_major", Range8), ("ext_minor", Range16)]


class RecordRange(ctypes.Structure):
    _fields_ = [("core_requests", Range8), ("core_replies", Range8), ("ext_requests", ExtRange),
                ("ext_replies", ExtRange), ("delivered_events", Range8), ("device_events", Range8),
                ("errors", Range8), ("client_started", ctypes.c_int), ("client_died", ctypes.c_int)]


class InterceptData(ctypes.Structure):
    _fields_ = [("id_base", ctypes.c_ulong), ("server_time", ctypes.c_ulong), ("client_seq", ctypes.c_ulong),
                ("category", ctypes.c_int), ("client_swapped", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_ubyte)), ("data_len", ctypes.c_ulong)]


class DisplayHead(ctypes.Structure):  # the public head of Xlib's Display
    _fields_ = [("ext_data", ctypes.c_void_p), ("private1", ctypes.c_void_p), ("fd", ctypes.c_int),
                ("private2", ctypes.c_int), ("proto_major_version", ctypes.c_int),
                ("proto_minor_version", ctypes.c_int), ("vendor", ctypes.c_char_p),
                ("resource_base", ctypes.c_ulong), ("resource_mask", ctypes.c_ulong)]


class XImage(ctypes.Structure):  # the head of Xlib's XImage, up to what is read here
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


Callback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(InterceptData))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
xtst.XRecordAllocRange.restype = ctypes.POINTER(RecordRange)
xtst.XRecordCreateContext.restype = ctypes.c_ulong
xtst.XRecordCreateContext.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(ctypes.c_ulong), ctypes.c_int,
                                      ctypes.POINTER(ctypes.POINTER(RecordRange)), ctypes.c_int]
xtst.XRecordEnableContextAsync.argtypes = [ctypes.c_void_p, ctypes.c_ulong, Callback, ctypes.c_void_p]
xtst.XRecordProcessReplies.argtypes = [ctypes.c_void_p]
xtst.XRecordFreeData.argtypes = [ctypes.POINTER(InterceptData)]

RECORD_FROM_CLIENT, RECORD_START_OF_DATA = 1, 4
ALL_CLIENTS = 3
CREATE_GC, CHANGE_GC, SET_CLIP_RECTANGLES = 55, 56, 59
GET_INPUT_FOCUS, COPY_AREA, COPY_PLANE, PUT_IMAGE, GET_IMAGE = 43, 62, 63, 72, 73
DRAWING = set(range(61, 78)) - {GET_IMAGE}  # ClearArea .. ImageText16: what changes a drawable
GC_CLIP_MASK = 1 << 19
FULL_REQUEST = 65535 * 4 - 24  # the bytes of a picture that one PutImage request holds


class Watch:
    def __init__(self, window, area, bar, hbar, shots):
        self.window, self.shots = window, shots
        self.control = x11.XOpenDisplay(None)
        self.data = x11.XOpenDisplay(None)
        if not self.control or not self.data:
            raise SystemExit("frame_watch: no X display")
        self.own_base = DisplayHead.from_address(self.control).resource_base
        root = ctypes.c_ulong()
        x, y = ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        x11.XGetGeometry(self.control, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y), ctypes.byref(w),
                         ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth))
        sx, sy, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        x11.XTranslateCoordinates(self.control, window, x11.XDefaultRootWindow(self.control), 0, 0,
                                  ctypes.byref(sx), ctypes.byref(sy), ctypes.byref(child))
        self.size = (w.value, h.value)
        ax, ay, aw, ah = area
        self.area = (ax - sx.value, ay - sy.value, aw, ah)  # in the window's own coordinates
        self.bar = (bar[0] - ax, bar[1])  # the vertical scroll bar's column, in the area
        self.hbar = (hbar[0] - ay, hbar[1])  # the horizontal one's band
        self.judged_open = None  # the name and last picture of the open judged last
        self.clipped_gcs = set()
        self.last_band = None  # the last picture put on the window: client, width, x, end, whether full
        self.band_shown = False  # the last picture of the open is that put's, so far
        self.problem = None
        self.opening = None  # the open's name and pictures (time, picture of the area)
        self.before = None  # the list's picture before the dialog came
        self.synced = False
        self.synced_at = 0  # the server's time of the last sync
        self.started = False
        self.callback = Callback(self.take)  # kept alive as long as the recording runs
        ranges = xtst.XRecordAllocRange()
        ranges.contents.core_requests.first = GET_INPUT_FOCUS
        ranges.contents.core_requests.last = 77
        clients = ctypes.c_ulong(ALL_CLIENTS)
        self.context = xtst.XRecordCreateContext(self.control, 0, ctypes.byref(clients), 1, ctypes.byref(ranges), 1)
        x11.XSync(self.control, 0)
        xtst.XRecordEnableContextAsync(self.data, self.context, self.callback, None)
        for _ in range(600):
            if self.started:
                break
            self.pump(0.1)
        else:
            raise SystemExit("frame_watch: the X server does not record requests (RECORD)")
        self.picture = self.grab()

    def grab(self):
        w, h = self.size
        image = x11.XGetImage(self.control, self.window, 0, 0, w, h, 0xFFFFFFFF, 2)
        if not image:
            raise SystemExit("frame_watch: the window's picture cannot be read")
        i = image.contents
        if i.bits_per_pixel != 32:
            raise SystemExit(f"frame_watch: {i.bits_per_pixel} bits a pixel, not 32")
        raw = ctypes.string_at(i.data, i.bytes_per_line * h)
        rows = np.frombuffer(raw, dtype=np.uint32).reshape(h, i.bytes_per_line // 4)
        return rows[:, :w].copy() & 0xFFFFFF

    def pump(self, timeout):
        # What Xlib has read already is handled too: it does not make the connection readable.
        select.select([x11.XConnectionNumber(self.data)], [], [], timeout)
        xtst.XRecordProcessReplies(self.data)

    # ---- the request stream -----------------------------------------------------------------

    def take(self, _closure, record):
        r = record.contents
        try:
            if r.category == RECORD_START_OF_DATA:
                self.started = True
            elif r.category == RECORD_FROM_CLIENT and r.data_len > 0:
                self.request(r.id_base, r.server_time, ctypes.string_at(r.data, r.data_len * 4))
        except Exception as failure:  # noqa: BLE001 - told with the verdict
            self.problem = self.problem or f"a request the watcher could not read: {failure}"
        xtst.XRecordFreeData(record)

    def request(self, client, time, raw):
        opcode = raw[0]
        body = raw[4:]
        if struct.unpack_from("<H", raw, 2)[0] == 0 and len(raw) >= 8:  # a big request
            body = raw[8:]
        if self.last_band is not None and client == self.last_band[0] and opcode != PUT_IMAGE:
            self.last_band = None  # another request between: the next picture is one of its own
        if client == self.own_base and opcode == GET_INPUT_FOCUS:
            self.synced, self.synced_at = True, time
            return
        if opcode == SET_CLIP_RECTANGLES:
            self.clipped_gcs.add(struct.unpack_from("<I", body, 0)[0])
            return
        if opcode in (CREATE_GC, CHANGE_GC):
            self.gc_values(opcode, body)
            return
        if opcode not in DRAWING:
            return
        drawable = struct.unpack_from("<I", body, 0)[0]
        if opcode in (COPY_AREA, COPY_PLANE):
            drawable = struct.unpack_from("<I", body, 4)[0]  # the one copied to
        if drawable != self.window:
            return
        if opcode == PUT_IMAGE and struct.unpack_from("<I", body, 4)[0] not in self.clipped_gcs:
            self.put_image(raw[1], body)
        elif opcode == COPY_AREA and struct.unpack_from("<I", body, 0)[0] == self.window and \
                struct.unpack_from("<I", body, 8)[0] not in self.clipped_gcs:
            sx, sy, dx, dy, w, h = struct.unpack_from("<hhhhHH", body, 12)
            self.copy_area(sx, sy, dx, dy, w, h)
        else:
            self.problem = self.problem or f"a drawing the watcher does not replay (request {opcode})"
            return
        # Xlib sends a picture too large for one request as bands of it, top to bottom, each as
        # high as a request holds, one right after the other: they make one picture on the screen.
        continues, band = False, None
        if opcode == PUT_IMAGE:
            width, height, x, y = struct.unpack_from("<HHhh", body, 8)
            band = (client, width, x, y + height, height == FULL_REQUEST // (width * 4))
            last = self.last_band
            continues = last is not None and last[:3] == band[:3] and y == last[3] and last[4]
        self.last_band = band
        if self.opening:
            now = self.area_picture()
            pictures = self.opening[1]
            if continues and self.band_shown and len(pictures) > 1:
                pictures[-1] = (pictures[-1][0], now)
            elif not np.array_equal(now, pictures[-1][1]):
                pictures.append((time, now))
                self.band_shown = band is not None
            elif not continues:
                self.band_shown = False

    def gc_values(self, opcode, body):
        gc = struct.unpack_from("<I", body, 0)[0]
        mask = struct.unpack_from("<I", body, 8 if opcode == CREATE_GC else 4)[0]
        values = body[12 if opcode == CREATE_GC else 8:]
        if opcode == CREATE_GC:
            self.clipped_gcs.discard(gc)
        if mask & GC_CLIP_MASK:
            index = bin(mask & (GC_CLIP_MASK - 1)).count("1")
            if struct.unpack_from("<I", values, index * 4)[0] != 0:
                self.clipped_gcs.add(gc)
            else:
                self.clipped_gcs.discard(gc)

    def put_image(self, image_format, body):
        width, height, x, y, left_pad, depth = struct.unpack_from("<HHhhBB", body, 8)
        if image_format != 2 or left_pad != 0 or depth != 24:
            self.problem = self.problem or f"a picture of format {image_format}, depth {depth}"
            return
        pixels = np.frombuffer(body, dtype=np.uint32, count=width * height, offset=20).reshape(height, width)
        self.place(pixels & 0xFFFFFF, x, y)

    def copy_area(self, sx, sy, dx, dy, w, h):
        self.place(self.picture[max(sy, 0):max(sy, 0) + h, max(sx, 0):max(sx, 0) + w].copy(), dx, dy)

    def place(self, pixels, x, y):
        ww, wh = self.size
        h, w = pixels.shape
        x0, y0, x1, y1 = max(x, 0), max(y, 0), min(x + w, ww), min(y + h, wh)
        if x1 > x0 and y1 > y0:
            self.picture[y0:y1, x0:x1] = pixels[y0 - y:y1 - y, x0 - x:x1 - x]

    def area_picture(self):
        x, y, w, h = self.area
        return self.picture[y:y + h, x:x + w].copy()

    # ---- commands ---------------------------------------------------------------------------

    def sync(self):
        """Waits until every request the server carried out before now has been replayed."""
        self.synced = False
        x11.XSync(self.control, 0)
        for _ in range(600):
            if self.synced:
                return
            self.pump(0.1)
        raise SystemExit("frame_watch: the X server's record of requests stopped")

    def judge(self):
        self.sync()
        name, pictures = self.opening
        self.opening = None
        self.judged_open = (name, pictures[-1][1])
        if self.problem:
            return [f"verdict {name} bad 0 0", f"problem {self.problem}"]
        # The scroll bars are the system's to draw, at its own moment (a plain list shows them
        # coming over its old rows too): their column and band are not judged.
        judged = np.ones(pictures[0][1].shape, dtype=bool)
        judged[:, self.bar[0]:self.bar[0] + self.bar[1]] = False
        judged[self.hbar[0]:self.hbar[0] + self.hbar[1], :] = False
        old, last = pictures[0][1][judged], pictures[-1][1][judged]
        before = self.before[judged] if self.before is not None else old
        out, good, on_the_way = [], True, 0
        for k, (time, picture) in enumerate(pictures):
            lasted = (pictures[k + 1][0] - time) if k + 1 < len(pictures) else 0
            shown = picture[judged]
            not_old = min(int(np.count_nonzero(shown != old)), int(np.count_nonzero(shown != before)))
            not_new = int(np.count_nonzero(shown != last))
            if k == 0 or k == len(pictures) - 1:
                kind = "first" if k == 0 else "last"
            elif not_old == 0:
                kind = "old"  # the old list, with or without the focus; the scroll bars may have changed
            elif not_new == 0:
                kind = "new"  # the scroll bars may be on their way
            else:
                kind, good = "bad", False
            on_the_way += kind == "bad"
            out.append(f"picture {k} {lasted} ms {kind} (pixels not old {not_old}, not new {not_new})")
        changed = int(np.count_nonzero(last != old))
        out.insert(0, f"verdict {name} {'good' if good else 'bad'} {on_the_way} {changed}")
        if not good:
            os.makedirs(self.shots, exist_ok=True)
            for k, (_, picture) in enumerate(pictures):
                write_png(os.path.join(self.shots, f"{name}-{k}.png"), picture)
        return out

    def fresh(self):
        """The list drawn anew from outside against the last picture of the open judged last."""
        self.sync()
        name, last = self.judged_open
        now = self.area_picture()
        differs = int(np.count_nonzero(now != last))
        if differs == 0:
            return f"fresh {name} same"
        os.makedirs(self.shots, exist_ok=True)
        write_png(os.path.join(self.shots, f"{name}-last.png"), last)
        write_png(os.path.join(self.shots, f"{name}-fresh.png"), now)
        return f"fresh {name} differs {differs}"


def write_png(path, pixels):
    h, w = pixels.shape
    rgb = np.empty((h, w, 3), dtype=np.uint8)
    rgb[..., 0], rgb[..., 1], rgb[..., 2] = (pixels >> 16) & 255, (pixels >> 8) & 255, pixels & 255
    raw = b"".join(b"\0" + rgb[row].tobytes() for row in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 11:
        raise SystemExit(__doc__)
    window = int(sys.argv[1], 0)
    area = tuple(int(v) for v in sys.argv[2:6])
    bar = tuple(int(v) for v in sys.argv[6:8])
    hbar = tuple(int(v) for v in sys.argv[8:10])
    watch = Watch(window, area, bar, hbar, sys.argv[10])
    print("ready", flush=True)
    # The recording is read while waiting for a command: the server keeps what it records for a
    # client that does not read it.
    data_fd, pending = x11.XConnectionNumber(watch.data), b""
    while True:
        ready, _, _ = select.select([0, data_fd], [], [], 0.1)
        xtst.XRecordProcessReplies(watch.data)
        if 0 not in ready:
            continue
        chunk = os.read(0, 4096)
        if not chunk:
            return
        pending += chunk
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            words = line.decode().split()
            if words[:1] == ["look"]:
                watch.sync()
                watch.before = watch.area_picture()
                print("looked", flush=True)
            elif words[:1] == ["open"]:
                watch.sync()
                watch.last_band, watch.band_shown = None, False
                watch.opening = [words[1], [(watch.synced_at, watch.area_picture())]]
                print(f"opening {words[1]}", flush=True)
            elif words[:1] == ["judge"]:
                print("\n".join(watch.judge() + ["end"]), flush=True)
            elif words[:1] == ["fresh"]:
                print(watch.fresh(), flush=True)

if __name__ == "__main__":
    main()
