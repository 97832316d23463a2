#!/usr/bin/python3
"""A digest of each frame `lorvane-cli render` wrote, computed as
bench/chromium_frames.py computes Chromium's: FNV-1a (32 bits) over the RGBA
bytes, rows top first, with fully transparent pixels counted as 0,0,0,0,
printed as 8 hex digits. Equal digests mean equal pictures, so what Chromium
shows and what render writes can be compared frame by frame:

    lorvane-cli render FILE.gif DIR
    bench/render_digest.py DIR [DIR...]
    bench/chromium_frames.py FILE.gif

Prints one line per frame-NNN.png: its name, size and digest. Reads 8-bit RGB
and RGBA PNGs without interlacing, as render writes them.
"""
import os
import re
import struct
import sys
import zlib


def read_png(path):
    """Width, height and the RGBA bytes of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, header, idat = 8, None, []
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError("no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("not an 8-bit RGB or RGBA PNG without interlacing (depth %d, colour type %d)"
                         % (depth, colour))
    channels = 4 if colour == 6 else 3
    stride = width * channels
    raw = zlib.decompress(b"".join(idat))
    if len(raw) != height * (stride + 1):
        raise ValueError("%d bytes of pixel rows, expected %d" % (len(raw), height * (stride + 1)))
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        unfilter(kind, row, previous, channels)
        rows.append(row)
        previous = row
    if channels == 4:
        return width, height, b"".join(rows)
    rgba = bytearray()
    for row in rows:
        for x in range(0, stride, 3):
            rgba += row[x:x + 3] + b"\xff"
    return width, height, bytes(rgba)


def unfilter(kind, row, previous, bpp):
    """Undoes a row's filter in place (render writes filter 0, none)."""
    if kind == 0:
        return
    for i in range(len(row)):
        left = row[i - bpp] if i >= bpp else 0
        up = previous[i]
        corner = previous[i - bpp] if i >= bpp else 0
        if kind == 1:
            row[i] = (row[i] + left) & 0xFF
        elif kind == 2:
            row[i] = (row[i] + up) & 0xFF
        elif kind == 3:
            row[i] = (row[i] + (left + up) // 2) & 0xFF
        elif kind == 4:
            p = left + up - corner
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
            predicted = left if pa <= pb and pa <= pc else up if pb <= pc else corner
            row[i] = (row[i] + predicted) & 0xFF
        else:
            raise ValueError("unknown filter %d" % kind)


def digest(rgba):
    h = 0x811C9DC5
    for i in range(0, len(rgba), 4):
        pixel = rgba[i:i + 4] if rgba[i + 3] else b"\0\0\0\0"
        for byte in pixel:
            h = ((h ^ byte) * 0x01000193) & 0xFFFFFFFF
    return "%08x" % h


def main():
    folders = sys.argv[1:]
    if not folders or any(f.startswith("-") for f in folders):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    status = 0
    for folder in folders:
        names = sorted((n for n in os.listdir(folder) if re.fullmatch(r"frame-\d+\.png", n)),
                       key=lambda n: int(n[6:-4]))
        if not names:
            print("%s: no frame-NNN.png files" % folder, file=sys.stderr)
            status = 1
        for name in names:
            try:
                width, height, rgba = read_png(os.path.join(folder, name))
            except (OSError, ValueError, zlib.error) as e:
                print("%s: %s" % (os.path.join(folder, name), e), file=sys.stderr)
                status = 1
                continue
            print("%s %dx%d %s" % (name, width, height, digest(rgba)))
    return status


if __name__ == "__main__":
    sys.exit(main())
