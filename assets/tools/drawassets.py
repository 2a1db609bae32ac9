#!/usr/bin/env python3
"""Draws Brevanta's pictures and writes them as Windows icon and cursor files.

    python3 assets/tools/drawassets.py [--out DIR] [--preview DIR] [--check]
    python3 assets/tools/drawassets.py --hicolor DIR

Writes brevanta.ico (16, 32, 48 and 256 px), HAND-M.CUR (32 px hand, hot spot at the
fingertip) and drag.ico (16 and 32 px) into DIR (default: the assets folder). With --preview,
also writes magnified PNG previews on light, dark and checked grounds. With --check, writes nothing and
fails unless the files in DIR are exactly what it draws. With --hicolor, writes only the
application icon as PNG files in a freedesktop icon theme tree (DIR/SIZExSIZE/apps/brevanta.png)
at the sizes desktops look for. Standard library only; the output is
the same byte for byte on every run.

Shapes are signed distance functions in pixel units; each pixel's coverage comes from the
distance at its centre, which gives smooth edges without supersampling.
"""

import argparse
import math
import os
import struct
import sys
import zlib

# --- shapes: each returns a signed distance (negative inside) and has a bounding box ---------


class Shape:
    def __init__(self, dist, box):
        self.dist = dist
        self.box = box  # (x0, y0, x1, y1), already including the shape's extent


def _rounded_box_dist(px, py, cx, cy, hw, hh, r):
    qx = abs(px - cx) - (hw - r)
    qy = abs(py - cy) - (hh - r)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def rounded_rect(x0, y0, x1, y1, r):
    cx, cy, hw, hh = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2
    r = min(r, hw, hh)
    return Shape(lambda x, y: _rounded_box_dist(x, y, cx, cy, hw, hh, r), (x0, y0, x1, y1))


def circle(cx, cy, r):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))


def _segment_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def capsule(ax, ay, bx, by, r):
    box = (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r)
    return Shape(lambda x, y: _segment_dist(x, y, ax, ay, bx, by) - r, box)


def polygon(points, round_by=0.0):
    """Any simple polygon; round_by grows it outwards with rounded corners."""
    n = len(points)

    def dist(x, y):
        best = float("inf")
        inside = False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            best = min(best, _segment_dist(x, y, ax, ay, bx, by))
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                inside = not inside
        return (-best if inside else best) - round_by

    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return Shape(dist, (min(xs) - round_by, min(ys) - round_by, max(xs) + round_by, max(ys) + round_by))


def union(*shapes):
    box = (min(s.box[0] for s in shapes), min(s.box[1] for s in shapes),
           max(s.box[2] for s in shapes), max(s.box[3] for s in shapes))
    return Shape(lambda x, y: min(s.dist(x, y) for s in shapes), box)


def grown(shape, by):
    """The shape's outline moved outwards (negative: inwards)."""
    b = shape.box
    return Shape(lambda x, y: shape.dist(x, y) - by, (b[0] - by, b[1] - by, b[2] + by, b[3] + by))


def moved(shape, dx, dy):
    b = shape.box
    return Shape(lambda x, y: shape.dist(x - dx, y - dy), (b[0] + dx, b[1] + dy, b[2] + dx, b[3] + dy))


def clipped(shape, clip):
    """The part of shape that lies inside clip."""
    return Shape(lambda x, y: max(shape.dist(x, y), clip.dist(x, y)), shape.box)


# --- colours and the canvas ------------------------------------------------------------------


def rgb(hex_text, alpha=1.0):
    v = int(hex_text.lstrip("#"), 16)
    return ((v >> 16) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, alpha)


def vertical_gradient(top_colour, bottom_colour, y0, y1):
    def colour(x, y):
        t = max(0.0, min(1.0, (y - y0) / (y1 - y0)))
        return tuple(a + (b - a) * t for a, b in zip(top_colour, bottom_colour))
    return colour


class Canvas:
    """Premultiplied RGBA floats, painted with the usual source-over rule."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[(0.0, 0.0, 0.0, 0.0)] * width for _ in range(height)]

    def fill(self, shape, colour, softness=1.0, opacity=1.0):
        """softness: width in pixels of the edge ramp (1 is a crisp anti-aliased edge)."""
        colour_at = colour if callable(colour) else (lambda x, y, c=colour: c)
        x0, y0, x1, y1 = shape.box
        pad = softness + 1
        for py in range(max(0, int(y0 - pad)), min(self.height, int(math.ceil(y1 + pad)))):
            row = self.pixels[py]
            for px in range(max(0, int(x0 - pad)), min(self.width, int(math.ceil(x1 + pad)))):
                cx, cy = px + 0.5, py + 0.5
                coverage = max(0.0, min(1.0, 0.5 - shape.dist(cx, cy) / softness))
                if coverage <= 0.0:
                    continue
                r, g, b, a = colour_at(cx, cy)
                a *= coverage * opacity
                dr, dg, db, da = row[px]
                keep = 1.0 - a
                row[px] = (r * a + dr * keep, g * a + dg * keep, b * a + db * keep, a + da * keep)

    def rgba_bytes(self):
        """Straight (not premultiplied) 8-bit RGBA rows, top row first."""
        rows = []
        for row in self.pixels:
            out = bytearray()
            for r, g, b, a in row:
                if a <= 0.0:
                    out += b"\0\0\0\0"
                    continue
                out += bytes(min(255, int(round(c / a * 255))) for c in (r, g, b))
                out.append(min(255, int(round(a * 255))))
            rows.append(bytes(out))
        return rows


# --- file formats ----------------------------------------------------------------------------


def png_bytes(width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def bmp_entry_bytes(width, height, rows):
    """A 32-bit icon bitmap: header with doubled height, colours bottom-up, then the AND mask."""
    mask_stride = ((width + 31) // 32) * 4
    colours = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        mask_row = bytearray(mask_stride)
        for x in range(width):
            r, g, b, a = row[4 * x:4 * x + 4]
            colours += bytes((b, g, r, a))
            if a == 0:
                mask_row[x // 8] |= 0x80 >> (x % 8)
        mask += mask_row
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, len(colours) + len(mask), 0, 0, 0, 0)
    return header + bytes(colours) + bytes(mask)


def icon_container(kind, images):
    """kind 1 = icon, 2 = cursor. images: (width, height, payload, hot spot or None)."""
    out = struct.pack("<HHH", 0, kind, len(images))
    offset = 6 + 16 * len(images)
    for width, height, payload, hot_spot in images:
        if kind == 2:
            field1, field2 = hot_spot
        else:
            field1, field2 = 1, 32  # colour planes, bits per pixel
        out += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, field1, field2, len(payload), offset)
        offset += len(payload)
    return out + b"".join(image[2] for image in images)


# --- the pictures ----------------------------------------------------------------------------

CHARCOAL_TOP, CHARCOAL_BOTTOM = rgb("#454b59"), rgb("#1f232b")
CREAM = rgb("#f6f1e4")
SKY_TOP, SKY_BOTTOM = rgb("#8fd0ff"), rgb("#3d86d8")
SUN = rgb("#ffd34d")
HILL_BACK, HILL_FRONT = rgb("#62b85a"), rgb("#3c9446")
ORANGE_TOP, ORANGE_BOTTOM = rgb("#ffb347"), rgb("#ec5f16")
WHITE = rgb("#ffffff")
BLACK = rgb("#000000")
SHADOW = rgb("#000000", 0.35)


def draw_app_icon(size):
    """A film strip with an orange badge carrying a 'convert' arrow."""
    c = Canvas(size, size)
    s = size / 256.0  # the picture is laid out on a 256 grid
    small = size <= 16
    holes = 4 if small else (5 if size <= 32 else 8)

    body = rounded_rect(38 * s, 10 * s, 176 * s, 246 * s, 18 * s)
    c.fill(moved(body, 3 * s, 5 * s), SHADOW, softness=max(1.0, 8 * s), opacity=0.6)
    c.fill(body, vertical_gradient(CHARCOAL_TOP, CHARCOAL_BOTTOM, 10 * s, 246 * s))

    # Sprocket holes in two columns, evenly spread over the strip's height.
    hole_w, hole_h = 18 * s, (24 if small else (22 if holes == 5 else 15)) * s
    top, bottom = 26 * s, 230 * s
    pitch = (bottom - top - hole_h) / (holes - 1)
    for i in range(holes):
        y = top + i * pitch
        for x in (49 * s, 147 * s):
            c.fill(rounded_rect(x, y, x + hole_w, y + hole_h, 4 * s), CREAM)

    # Two frames of a little landscape, the second a moment later than the first.
    for index, (y0, y1) in enumerate(((24 * s, 124 * s), (134 * s, 234 * s))):
        frame = rounded_rect(76 * s, y0, 138 * s, y1, 6 * s)
        c.fill(frame, vertical_gradient(SKY_TOP, SKY_BOTTOM, y0, y1))
        if not small:
            sun_x = (96 if index == 0 else 118) * s
            c.fill(clipped(circle(sun_x, y0 + 30 * s, 11 * s), frame), SUN)
            c.fill(clipped(circle(92 * s, y1 + 34 * s, 52 * s), frame), HILL_BACK)
            c.fill(clipped(circle(140 * s, y1 + 46 * s, 54 * s), frame), HILL_FRONT)

    # The badge: white ring, orange disc, white arrow to the right.
    cx, cy = 186 * s, 188 * s
    ring = circle(cx, cy, 66 * s)
    c.fill(moved(ring, 2 * s, 4 * s), SHADOW, softness=max(1.0, 8 * s), opacity=0.7)
    c.fill(ring, WHITE)
    c.fill(circle(cx, cy, 56 * s), vertical_gradient(ORANGE_TOP, ORANGE_BOTTOM, cy - 56 * s, cy + 56 * s))
    shaft = 11 if small else 9
    arrow = polygon([(cx - 34 * s, cy - shaft * s), (cx + 2 * s, cy - shaft * s), (cx + 2 * s, cy - 30 * s),
                     (cx + 36 * s, cy), (cx + 2 * s, cy + 30 * s), (cx + 2 * s, cy + shaft * s),
                     (cx - 34 * s, cy + shaft * s)], round_by=3 * s)
    c.fill(arrow, WHITE)
    return c


def hand_shape():
    """A pointing hand on a 32 grid, index finger up; the fingertip is at the top near x 9.5."""
    index = capsule(9.5, 4.3, 9.5, 18.0, 2.7)
    middle = capsule(14.7, 12.8, 14.7, 19.0, 2.5)
    ring = capsule(19.6, 14.2, 19.6, 20.0, 2.4)
    little = capsule(24.2, 16.2, 24.2, 21.0, 2.2)
    thumb = capsule(3.4, 17.0, 8.2, 23.0, 2.5)
    palm = polygon([(7.4, 17.0), (26.2, 17.5), (25.6, 25.0), (21.6, 29.0), (11.6, 29.0), (7.6, 25.5)], 1.2)
    return union(index, middle, ring, little, thumb, palm), (middle, ring, little)


def draw_hand():
    c = Canvas(32, 32)
    hand, back_fingers = hand_shape()
    c.fill(moved(grown(hand, 0.4), 1.2, 1.4), SHADOW, softness=1.8, opacity=0.8)
    c.fill(grown(hand, 0.7), BLACK)
    c.fill(grown(hand, -0.75), WHITE)
    # Short creases between the folded fingers, so they read as separate fingers.
    for x, y_top in ((12.2, 12.4), (17.2, 14.0), (21.9, 15.8)):
        c.fill(capsule(x, y_top + 1.8, x, y_top + 5.2, 0.45), BLACK)
    return c


def hand_hot_spot(canvas):
    """The fingertip: the topmost clearly drawn pixel of the index finger's centre column."""
    x = 9
    for y in range(canvas.height):
        if canvas.pixels[y][x][3] >= 0.5:
            return x, y
    raise RuntimeError("the hand has no fingertip")


ROW_BLUE = rgb("#2f6fd0")
ROW_FILL = rgb("#e8f1ff")
TEXT_GREY = rgb("#7d8796")


def draw_drag_icon(size):
    """A list row lifted between two faint rows, with an up-and-down arrow at its left."""
    c = Canvas(size, size)
    s = size / 32.0
    for y in (2.5, 23.5):
        c.fill(rounded_rect(11 * s, y * s, 31 * s, (y + 6) * s, 1.5 * s), rgb("#9aa4b2", 0.45))
    row = rounded_rect(9.5 * s, 10.5 * s, 31 * s, 21.5 * s, 2.5 * s)
    c.fill(moved(row, 0.8 * s, 1.2 * s), SHADOW, softness=1.5, opacity=0.6)
    c.fill(row, ROW_BLUE)
    c.fill(grown(row, -1.3 * s), ROW_FILL)
    c.fill(rounded_rect(13 * s, 14 * s, 27 * s, 15.6 * s, 0.8 * s), TEXT_GREY)
    if size > 16:
        c.fill(rounded_rect(13 * s, 17 * s, 22 * s, 18.4 * s, 0.7 * s), TEXT_GREY)
    arrow = union(
        polygon([(1.2 * s, 9.5 * s), (4.8 * s, 3.0 * s), (8.4 * s, 9.5 * s)], 0.5 * s),
        rounded_rect(3.7 * s, 8 * s, 5.9 * s, 24 * s, 0.3 * s),
        polygon([(1.2 * s, 22.5 * s), (4.8 * s, 29.0 * s), (8.4 * s, 22.5 * s)], 0.5 * s))
    c.fill(grown(arrow, 0.9 * s), WHITE)
    c.fill(arrow, ROW_BLUE)
    return c


# --- previews --------------------------------------------------------------------------------


def preview_png(canvases, zoom):
    """Each picture magnified on a white, a dark and a checked ground, side by side."""
    grounds = [lambda x, y: (255, 255, 255), lambda x, y: (40, 44, 52),
               lambda x, y: (200, 200, 200) if (x // 8 + y // 8) % 2 else (255, 255, 255)]
    cell = max(cv.width for cv in canvases) * zoom + 16
    width, height = cell * len(grounds), cell * len(canvases)
    out = [bytearray(b"\x80\x80\x80\xff" * width) for _ in range(height)]
    for row_index, canvas in enumerate(canvases):
        rows = canvas.rgba_bytes()
        for col_index, ground in enumerate(grounds):
            ox, oy = col_index * cell + 8, row_index * cell + 8
            for y in range(canvas.height * zoom):
                line = rows[y // zoom]
                target = out[oy + y]
                for x in range(canvas.width * zoom):
                    r, g, b, a = line[4 * (x // zoom):4 * (x // zoom) + 4]
                    gr = ground(x, y)
                    mixed = [(c * a + d * (255 - a)) // 255 for c, d in zip((r, g, b), gr)]
                    target[4 * (ox + x):4 * (ox + x) + 4] = bytes(mixed + [255])
    return png_bytes(width, height, [bytes(r) for r in out])


# The sizes of the hicolor theme that menus, docks and software centres ask for.
HICOLOR_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


# --- main ------------------------------------------------------------------------------------


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.dirname(here), help="folder for the icon and cursor files")
    parser.add_argument("--preview", help="folder for magnified PNG previews")
    parser.add_argument("--check", action="store_true", help="compare with the files in --out instead")
    parser.add_argument("--hicolor", help="folder of an icon theme tree for the application icon alone")
    args = parser.parse_args()
    if args.hicolor:
        for size in HICOLOR_SIZES:
            folder = os.path.join(args.hicolor, "%dx%d" % (size, size), "apps")
            os.makedirs(folder, exist_ok=True)
            write(os.path.join(folder, "brevanta.png"), png_bytes(size, size, draw_app_icon(size).rgba_bytes()))
        return 0
    files = {}

    icons = {size: draw_app_icon(size) for size in (16, 32, 48, 256)}
    entries = []
    for size, canvas in icons.items():
        rows = canvas.rgba_bytes()
        # The large picture goes in as PNG, as Windows does it; the small ones as bitmaps.
        payload = png_bytes(size, size, rows) if size == 256 else bmp_entry_bytes(size, size, rows)
        entries.append((size, size, payload, None))
    files["brevanta.ico"] = icon_container(1, entries)

    hand = draw_hand()
    hot_spot = hand_hot_spot(hand)
    files["HAND-M.CUR"] = icon_container(2, [(32, 32, bmp_entry_bytes(32, 32, hand.rgba_bytes()), hot_spot)])

    drags = {size: draw_drag_icon(size) for size in (16, 32)}
    files["drag.ico"] = icon_container(1, [(size, size, bmp_entry_bytes(size, size, cv.rgba_bytes()), None)
                                           for size, cv in drags.items()])

    if args.check:
        stale = [name for name, data in files.items() if read(os.path.join(args.out, name)) != data]
        for name in stale:
            print("%s differs from what the generator draws" % name, file=sys.stderr)
        return 1 if stale else 0
    os.makedirs(args.out, exist_ok=True)
    for name, data in files.items():
        write(os.path.join(args.out, name), data)

    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
        write(os.path.join(args.preview, "icon-small.png"), preview_png([icons[16], icons[32], icons[48]], 6))
        write(os.path.join(args.preview, "icon-256.png"), preview_png([icons[256]], 1))
        write(os.path.join(args.preview, "pointers.png"), preview_png([hand, drags[32], drags[16]], 8))
    print("hand pointer hot spot: %d,%d" % hot_spot)
    return 0


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    sys.exit(main())
