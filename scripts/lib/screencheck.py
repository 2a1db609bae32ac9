#!/usr/bin/env python3
"""Looks at the virtual display's screen (an XWD file, the pointer drawn in) for the installed
window's companions: the skin's background colour in the window, and the hand pointer drawn at
the pointer's place.

    screencheck.py SCREEN.xwd WINDOW_X WINDOW_Y POINTER_X POINTER_Y {skin|plain|hand|no-hand}

skin / plain: the window's background at (2, half its height) has the skin's colour / the
designed white.
hand / no-hand: the opaque pixels of the project's hand pointer, placed by its hot spot at the
pointer, are (or are not) what the screen shows there.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "tools"))
import drawassets  # noqa: E402

SKIN_BACKGROUND = (0xEE, 0xF2, 0xF7)  # the skin's window colour
WINDOW_HEIGHT = 446


def read_screen(path):
    size = subprocess.run(["identify", "-format", "%w %h", "xwd:" + path], check=True, capture_output=True).stdout
    width, height = map(int, size.split())
    data = subprocess.run(["convert", "xwd:" + path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    return width, height, data


def pixel(screen, x, y):
    width, _, data = screen
    i = 3 * (y * width + x)
    return tuple(data[i:i + 3])


def close(a, b, tolerance):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def hand_match(screen, px, py):
    hand = drawassets.draw_hand()
    hx, hy = drawassets.hand_hot_spot(hand)
    rows = hand.rgba_bytes()
    opaque = matched = 0
    for y, row in enumerate(rows):
        for x in range(hand.width):
            r, g, b, a = row[4 * x:4 * x + 4]
            if a < 255:
                continue
            opaque += 1
            matched += close(pixel(screen, px - hx + x, py - hy + y), (r, g, b), 24)
    return matched / opaque if opaque else 0.0


def main():
    path, wx, wy, px, py, what = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
    screen = read_screen(path)
    if what in ("skin", "plain"):
        wanted = SKIN_BACKGROUND if what == "skin" else (255, 255, 255)
        seen = pixel(screen, wx + 2, wy + WINDOW_HEIGHT // 2)
        print("window background %02x%02x%02x, %s is %02x%02x%02x" % (seen + (what,) + wanted))
        return 0 if close(seen, wanted, 2) else 1
    share = hand_match(screen, px, py)
    print("%.0f%% of the hand pointer's opaque pixels seen at the pointer" % (100 * share))
    hand_seen = share >= 0.9
    return 0 if hand_seen == (what == "hand") else 1


if __name__ == "__main__":
    sys.exit(main())
