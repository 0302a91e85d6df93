#!/usr/bin/env python3
"""Makes the title picture, src/graphics/assets/title.png: 256 x 160 pixels
with its own 256-colour palette (entry 0 black). Night sky with stars, the
name in chrome lettering, a helicopter over a canyon of rock blocks with
targets set into the rock.

    python3 tools/art/make_title.py [ASSET_DIR]

The title screen shows every non-black pixel white before the colours fade
in, so the black outlines and shadows (entry 0) carry the picture at first."""
import math
import os
import random
import sys

import pngio

W, H = 256, 160
BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def lerp(a, b, t):
    return a + (b - a) * t


def clamp(v, lo=0.0, hi=1.0):
    return max(lo, min(hi, v))


class Palette:
    def __init__(self):
        self.colours = [(0, 0, 0)]
        self.ramps = {}

    def ramp(self, name, count, stops):
        """count entries along the colour stops [(t, (r, g, b)), ...], dark to light."""
        start = len(self.colours)
        for i in range(count):
            t = i / (count - 1)
            for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
                if t0 <= t <= t1:
                    u = (t - t0) / (t1 - t0) if t1 > t0 else 0
                    self.colours.append(tuple(round(lerp(a, b, u)) for a, b in zip(c0, c1)))
                    break
        self.ramps[name] = (start, count)

    def single(self, name, rgb):
        self.ramps[name] = (len(self.colours), 1)
        self.colours.append(rgb)

    def index(self, name, v, x, y):
        """The ramp's entry for shade v (0..1), ordered-dithered between neighbours."""
        start, count = self.ramps[name]
        f = clamp(v) * (count - 1) + (BAYER[y & 3][x & 3] + 0.5) / 16 - 0.5
        return start + int(clamp(round(f), 0, count - 1))


P = Palette()
P.ramp("sky", 20, [(0, (3, 3, 14)), (0.6, (18, 16, 58)), (1, (60, 38, 100))])
P.ramp("star", 6, [(0, (70, 80, 120)), (1, (255, 255, 255))])
P.ramp("far", 16, [(0, (12, 12, 32)), (1, (92, 92, 140))])
P.ramp("chrome_top", 28, [(0, (30, 50, 130)), (0.5, (120, 170, 240)), (1, (255, 255, 255))])
P.ramp("chrome_low", 28, [(0, (50, 14, 0)), (0.45, (200, 90, 10)), (0.8, (255, 200, 60)),
                          (1, (255, 250, 200))])
P.ramp("steel", 28, [(0, (16, 16, 20)), (0.55, (120, 118, 122)), (1, (245, 245, 240))])
P.ramp("glass", 12, [(0, (8, 24, 60)), (0.6, (60, 140, 210)), (1, (210, 245, 255))])
P.ramp("red", 8, [(0, (60, 0, 0)), (1, (255, 70, 40))])
P.ramp("rock", 32, [(0, (14, 12, 10)), (0.5, (120, 112, 102)), (1, (236, 232, 222))])
P.ramp("earth", 32, [(0, (16, 10, 6)), (0.5, (140, 100, 66)), (1, (240, 200, 150))])
P.ramp("fire", 8, [(0, (255, 0, 0)), (0.5, (255, 165, 0)), (1, (255, 240, 120))])
for name, rgb in [("green", (0, 255, 0)), ("green_light", (128, 255, 128)),
                  ("green_dark", (0, 196, 0)), ("blue", (0, 0, 255)),
                  ("blue_light", (132, 132, 255)), ("blue_dark", (0, 0, 198)),
                  ("edge_white", (255, 255, 255)), ("edge_grey", (220, 220, 220))]:
    P.single(name, rgb)
assert len(P.colours) <= 256

pixels = [0] * (W * H)


def put(x, y, i):
    if 0 <= x < W and 0 <= y < H:
        pixels[y * W + x] = i


# ------------------------------------------------------------------ sky
HORIZON = 118
rng = random.Random(1994)
for y in range(H):
    for x in range(W):
        t = clamp((y - 30) / (HORIZON - 30))
        v = t ** 1.4
        if v <= 0.02:
            continue  # the top of the night sky is black
        put(x, y, P.index("sky", v, x, y))
for _ in range(150):
    x, y = rng.randrange(W), rng.randrange(HORIZON)
    put(x, y, P.index("star", rng.random() ** 2 * 0.8, x, y))
for x, y in [(22, 60), (200, 64), (120, 58), (240, 96), (70, 92), (160, 6), (8, 8), (245, 4)]:
    put(x, y, P.index("star", 1, x, y))
    for dx, dy in [(1, 0), (-1, 0), (0, 1), (0, -1)]:
        put(x + dx, y + dy, P.index("star", 0.55, x, y))

# ------------------------------------------------------------ far ridge
def ridge(x):
    return (HORIZON - 22 + 7 * math.sin(x * 0.045 + 1) + 4 * math.sin(x * 0.13 + 2)
            + 2.5 * math.sin(x * 0.31))


for x in range(W):
    top = ridge(x)
    for y in range(int(top), H):
        shade = 0.75 - 0.6 * clamp((y - top) / 30) + 0.15 * math.sin(x * 0.4 + y * 0.2)
        put(x, y, P.index("far", shade, x, y))

# ----------------------------------------------------- rock blocks, targets
BLOCK = 20
# blocks per column from the bottom; a canyon opens in the middle
heights = [3, 3, 2, 2, 1, 1, 1, 1, 1, 2, 2, 3, 3]
targets = {(2, 1): "intact", (9, 1): "damaged", (11, 2): "intact", (6, 0): "intact"}
seeds = [(rng.uniform(0, BLOCK), rng.uniform(0, BLOCK)) for _ in range(5)]


def cobble(x, y):
    """Bevelled stones on a 20-pixel block: brightness 0..1 lit from the top left."""
    def h(px, py):
        ds = sorted(math.hypot(px - sx - ox, py - sy - oy)
                    for sx, sy in seeds for ox in (-BLOCK, 0, BLOCK) for oy in (-BLOCK, 0, BLOCK))
        return math.sqrt(min(1.0, (ds[1] - ds[0]) / 4.0))
    lx, ly = x % BLOCK + 0.5, y % BLOCK + 0.5
    here = h(lx, ly)
    light = 0.5 + 1.5 * (here - h(lx - 1, ly - 1))
    v = (0.35 + 0.6 * clamp(light)) * (0.4 + 0.6 * here)
    return v


def draw_target(bx, by, kind):
    fill, light, dark = {"intact": ("green", "green_light", "green_dark"),
                         "damaged": ("blue", "blue_light", "blue_dark")}[kind]
    for y in range(BLOCK):
        for x in range(BLOCK):
            ring = min(x, y, BLOCK - 1 - x, BLOCK - 1 - y)
            dark_side = x == BLOCK - 1 - ring or y == BLOCK - 1 - ring
            name = fill
            if ring == 0:
                name = dark if dark_side else light
            elif ring == 1:
                name = "edge_grey" if dark_side else "edge_white"
            put(bx + x, by + y, P.ramps[name][0])


X0 = (W - len(heights) * BLOCK) // 2
for c, n in enumerate(heights):
    for r in range(n):
        bx, by = X0 + c * BLOCK, H - BLOCK * (r + 1)
        if (c, r) in targets:
            draw_target(bx, by, targets[(c, r)])
            continue
        material = "earth" if (c * 7 + r * 3) % 5 < 2 else "rock"
        for y in range(BLOCK):
            for x in range(BLOCK):
                v = cobble(x, y) * (1.0 - 0.12 * r)
                put(bx + x, by + y, P.index(material, v, bx + x, by + y))
X_END = X0 + len(heights) * BLOCK
for x in list(range(0, X0)) + list(range(X_END, W)):  # the rock goes on past the frame
    for y in range(H - 3 * BLOCK, H):
        put(x, y, P.index("rock", cobble(x, y), x, y))


# ------------------------------------------------------------ helicopter
def heli_shape(x, y):
    """Material and shade of the side view at (x, y), or None. Nose to the left."""
    cx, cy = 104.0, 84.0
    # main rotor: a long thin blur of spinning blades
    if abs(y - (cy - 15)) <= 1 and abs(x - cx - 4) <= 62:
        fade = 1 - abs(x - cx - 4) / 62
        return ("steel", 0.35 + 0.6 * fade * (1 if abs(y - (cy - 15)) < 0.5 else 0.6))
    if abs(x - cx - 4) <= 2 and cy - 15 <= y <= cy - 8:  # mast
        return ("steel", 0.45)
    # tail rotor: a faint disc at the end of the boom
    tx, ty = cx + 56, cy - 4
    dd = math.hypot(x - tx, y - ty)
    if 5.5 < dd <= 7 or (dd <= 7 and abs(x - tx) < 0.6):
        return ("steel", 0.5)
    # tail boom, tapering, and its fin
    if cx + 14 <= x <= tx:
        u = (x - cx - 14) / (tx - cx - 14)
        mid = lerp(cy - 1, ty, u)
        half = lerp(4.0, 1.5, u)
        if abs(y - mid) <= half:
            return ("red" if 0.30 < u < 0.42 else "steel",
                    0.75 - 0.5 * (y - mid + half) / (2 * half))
        if x > tx - 8 and mid - 9 <= y < mid - half and (x - (tx - 8)) >= (mid - y) * 0.5:
            return ("steel", 0.55)
    # skids and struts
    if cy + 13 <= y <= cy + 14 and cx - 20 <= x <= cx + 16:
        return ("steel", 0.35 if y > cy + 13 else 0.6)
    if cy + 9 <= y <= cy + 13 and (abs(x - cx + 10) < 1 or abs(x - cx - 8) < 1):
        return ("steel", 0.3)
    # cabin: an ellipsoid lit from the top left
    ex, ey = (x - cx) / 21.0, (y - cy) / 10.0
    r2 = ex * ex + ey * ey
    if r2 <= 1:
        nz = math.sqrt(1 - r2)
        lit = clamp(-0.45 * ex - 0.6 * ey + 0.66 * nz)
        spec = clamp(lit - 0.85) * 5
        if ex < -0.15 and ey < 0.25 and ex * 0.8 + ey < 0.05:  # canopy glass at the nose
            return ("glass", 0.15 + 0.75 * lit + spec)
        if 0.3 < ey < 0.5:
            return ("red", 0.3 + 0.7 * lit)
        return ("steel", 0.15 + 0.7 * lit + spec * 0.5)
    return None


body_mask = {}
for y in range(50, 102):
    for x in range(36, 172):
        s = heli_shape(x + 0.5, y + 0.5)
        if s:
            body_mask[(x, y)] = s
# a black outline keeps the helicopter clear against the sky and in the white wipe
for (x, y) in list(body_mask):
    for dx, dy in [(1, 0), (-1, 0), (0, 1), (0, -1)]:
        if (x + dx, y + dy) not in body_mask:
            put(x + dx, y + dy, 0)
for (x, y), (name, v) in body_mask.items():
    put(x, y, P.index(name, v, x, y))
put(82, 86, P.index("star", 1, 0, 0))       # landing light at the nose
put(161, 77, P.ramps["red"][0] + 7)          # tail light

# tracer shots rising from the canyon floor toward the targets
for sx, sy in [(60, 108), (190, 112)]:
    for i in range(6):
        put(sx, sy + i, P.index("fire", 1 - i / 5, 0, 0))

# ------------------------------------------------------------- lettering
# Block letters on a 5 x 7 grid; a, b, c, d are corner cells cut diagonally
# (a top left, b top right, c bottom right, d bottom left).
GLYPHS = {
    "R": ["####b", "#...#", "#...#", "####c", "#..#b", "#...#", "#...#"],
    "O": ["a###b", "#...#", "#...#", "#...#", "#...#", "#...#", "d###c"],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "d###c"],
    "G": ["a###b", "#...#", "#....", "#.###", "#...#", "#...#", "d###c"],
}


def cell_covers(kind, x, y, w, h):
    """Whether pixel (x, y) of a w x h cell of this kind is part of the letter."""
    u, v = (x + 0.5) / w, (y + 0.5) / h
    return {"#": True, "a": u + v >= 0.9, "b": (1 - u) + v >= 0.9,
            "c": (1 - u) + (1 - v) >= 0.9, "d": u + (1 - v) >= 0.9}[kind]


CELL_W, CELL_H, GAP = 5, 6, 3
TEXT = "ROTORFLUG"
TOP = 7
text_w = len(TEXT) * 5 * CELL_W + (len(TEXT) - 1) * GAP
LEFT = (W - text_w) // 2
letter = set()
for n, ch in enumerate(TEXT):
    for gy, row in enumerate(GLYPHS[ch]):
        for gx, cell in enumerate(row):
            if cell != ".":
                for y in range(CELL_H):
                    for x in range(CELL_W):
                        if cell_covers(cell, x, y, CELL_W, CELL_H):
                                letter.add((LEFT + n * (5 * CELL_W + GAP) + gx * CELL_W + x,
                                        TOP + gy * CELL_H + y))
# black shadow and outline first
for (x, y) in letter:
    for dx in range(-1, 3):
        for dy in range(-1, 3):
            put(x + dx, y + dy, 0)


def depth(x, y):
    """Distance to the letter's edge, up to 3 pixels."""
    for d in range(1, 4):
        for dx in range(-d, d + 1):
            for dy in range(-d, d + 1):
                if (x + dx, y + dy) not in letter:
                    return d - 1
    return 3


text_h = 7 * CELL_H
for (x, y) in letter:
    t = (y - TOP) / (text_h - 1)
    d = depth(x, y)
    # the bevel: light on the upper and left faces, shadow on the lower and right
    bevel = 0.0
    if d < 2:
        up = (x, y - 1) not in letter or (x - 1, y) not in letter
        down = (x, y + 1) not in letter or (x + 1, y) not in letter
        bevel = (0.35 if up else 0) - (0.35 if down else 0)
    if t < 0.5:  # chrome: the sky mirrored above the horizon line...
        put(x, y, P.index("chrome_top", 1 - 1.4 * t + bevel, x, y))
    else:        # ...and the glowing ground below it
        put(x, y, P.index("chrome_low", 0.15 + 1.7 * (t - 0.5) + bevel, x, y))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "src",
                                                                 "graphics", "assets")
    colours = P.colours + [(0, 0, 0)] * (256 - len(P.colours))
    pngio.write_indexed(os.path.join(out_dir, "title.png"), W, H, pixels, colours)


if __name__ == "__main__":
    main()
