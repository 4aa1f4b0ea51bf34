#!/usr/bin/env python3
"""Draws the program's icon: the show's dark-blue row gradient with a
Lissajous ribbon of warm strokes over it. For Windows at 16, 24, 32, 48 and
256 pixels as one .ico file (32-bit images with an alpha channel; the
256-pixel one as PNG, as Windows keeps its large icons); for the Linux
desktops' icon theme as a PNG of one size, or as SVG.

usage: make_icon.py OUTPUT.ico
       make_icon.py --png SIZE OUTPUT.png
       make_icon.py --svg OUTPUT.svg
"""
import math
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)
# Each image is drawn this many times larger and then averaged down, which
# smooths the strokes; large ones need less of it, and are drawn in a
# fraction of the time.
OVERSAMPLE = 4
LARGE_OVERSAMPLE = 2
LARGE_FROM = 65
# From this size on an image is kept as PNG.
PNG_FROM = 256


def backdrop_blue(y, height):
    """The row gradient: dark at the edges, brightest in the middle row."""
    middle = (height - 1) / 2
    return 40 + 150 * (1 - abs(y - middle) / middle)


def rounded_corner_alpha(x, y, size):
    """Opaque but for softly cut corners."""
    radius = size * 0.18
    cx = min(max(x + 0.5, radius), size - radius)
    cy = min(max(y + 0.5, radius), size - radius)
    outside = math.hypot(x + 0.5 - cx, y + 0.5 - cy) - radius
    return max(0.0, min(1.0, 0.5 - outside))


def ribbon_points():
    """Points of the curve (sin 2t, sin 3t, sin t), turned in space, with a
    depth in 0 ... 1 for each."""
    tilt_x, tilt_y = math.radians(35), math.radians(25)
    points = []
    steps = 720
    for i in range(steps):
        t = 2 * math.pi * i / steps
        x, y, z = math.sin(2 * t), math.sin(3 * t), math.sin(t)
        x, z = x * math.cos(tilt_y) + z * math.sin(tilt_y), -x * math.sin(tilt_y) + z * math.cos(tilt_y)
        y, z = y * math.cos(tilt_x) - z * math.sin(tilt_x), y * math.sin(tilt_x) + z * math.cos(tilt_x)
        points.append((x, y, (z + 1.5) / 3))
    return points


def draw(size):
    """Rows of (red, green, blue, alpha) floats, top row first."""
    oversample = LARGE_OVERSAMPLE if size >= LARGE_FROM else OVERSAMPLE
    big = size * oversample
    canvas = [[[0.0, 0.0, backdrop_blue(y, big)] for _ in range(big)] for y in range(big)]
    margin = big * 0.16
    scale = (big - 2 * margin) / 2
    pen = max(1.0, big / 40)
    for x, y, depth in sorted(ribbon_points(), key=lambda p: p[2]):
        px, py = big / 2 + x * scale, big / 2 - y * scale
        colour = (255.0, 90 + 150 * depth, 40.0)
        radius = pen * (0.6 + 0.8 * depth)
        for yy in range(int(py - radius), int(py + radius) + 1):
            for xx in range(int(px - radius), int(px + radius) + 1):
                if 0 <= xx < big and 0 <= yy < big and math.hypot(xx - px, yy - py) <= radius:
                    canvas[yy][xx] = list(colour)
    rows = []
    area = oversample * oversample
    for y in range(size):
        row = []
        for x in range(size):
            total = [0.0, 0.0, 0.0]
            for sy in range(oversample):
                for sx in range(oversample):
                    pixel = canvas[y * oversample + sy][x * oversample + sx]
                    for c in range(3):
                        total[c] += pixel[c]
            row.append([t / area for t in total] + [255 * rounded_corner_alpha(x, y, size)])
        rows.append(row)
    return rows


def icon_image(size):
    """One image of an .ico: a BITMAPINFOHEADER of twice the height (colour
    and mask), 32-bit BGRA rows bottom-up, then the 1-bit mask."""
    rows = draw(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for red, green, blue, alpha in row:
            a = round(alpha)
            # Premultiplied colours are not wanted: icons keep straight alpha.
            pixels += bytes((round(blue), round(green), round(red), a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, alpha) in enumerate(row):
            if alpha < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def png_image(size):
    """A PNG file (also one image of an .ico): 8-bit RGBA rows, straight alpha,
    top row first."""
    raw = bytearray()
    for row in draw(size):
        raw.append(0)  # no filter
        for red, green, blue, alpha in row:
            raw += bytes((round(red), round(green), round(blue), round(alpha)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def svg_image():
    """The same picture as SVG on a 256-unit square: the gradient, the cut
    corners, and the ribbon as discs from the back to the front."""
    size = 256
    margin = size * 0.16
    scale = (size - 2 * margin) / 2
    pen = size / 40
    middle = backdrop_blue(0, 3), backdrop_blue(1, 3)
    parts = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
        '<defs><linearGradient id="rows" x1="0" y1="0" x2="0" y2="1">'
        f'<stop offset="0" stop-color="rgb(0,0,{middle[0]:.0f})"/>'
        f'<stop offset="0.5" stop-color="rgb(0,0,{middle[1]:.0f})"/>'
        f'<stop offset="1" stop-color="rgb(0,0,{middle[0]:.0f})"/>'
        '</linearGradient></defs>',
        f'<rect width="256" height="256" rx="{size * 0.18:.1f}" fill="url(#rows)"/>',
    ]
    # Every other point is enough for a ribbon of overlapping discs.
    for x, y, depth in sorted(ribbon_points()[::2], key=lambda p: p[2]):
        px, py = size / 2 + x * scale, size / 2 - y * scale
        radius = pen * (0.6 + 0.8 * depth)
        parts.append(f'<circle cx="{px:.1f}" cy="{py:.1f}" r="{radius:.2f}" '
                     f'fill="rgb(255,{90 + 150 * depth:.0f},40)"/>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def main():
    if sys.argv[1] == "--png":
        with open(sys.argv[3], "wb") as f:
            f.write(png_image(int(sys.argv[2])))
        return
    if sys.argv[1] == "--svg":
        with open(sys.argv[2], "w", encoding="ascii") as f:
            f.write(svg_image())
        return
    images = [(size, png_image(size) if size >= PNG_FROM else icon_image(size))
              for size in SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
