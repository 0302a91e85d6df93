#!/usr/bin/env python3
"""Makes the game palette (game_palette.txt), the three map tiles (tiles.png)
and the seven helicopter pictures (sprites.png) in src/graphics/assets/.

    python3 tools/art/make_game_art.py [ASSET_DIR]

The PNGs are indexed against the game palette; the build turns them into
tables. Deterministic: the same script always makes the same files."""
import math
import os
import random
import sys

import palette
import pngio

PAL = palette.build()
ROCK = range(3, 104)  # the rock tile keeps to these entries


def nearest(rgb, candidates):
    r, g, b = rgb
    best, best_d = None, None
    for i in candidates:
        pr, pg, pb = PAL[i]
        # weighted for the eye: green counts most, blue least
        d = 3 * (pr - r) ** 2 + 4 * (pg - g) ** 2 + 2 * (pb - b) ** 2
        if best_d is None or d < best_d:
            best, best_d = i, d
    return best


# ---------------------------------------------------------------- rock tile
N = 20


def wrap_dist(ax, ay, bx, by):
    dx = abs(ax - bx)
    dy = abs(ay - by)
    dx = min(dx, N - dx)
    dy = min(dy, N - dy)
    return math.hypot(dx, dy)


def periodic_noise(rng, cells):
    """Smooth value noise on an N x N torus with cells x cells lattice points."""
    lattice = [[rng.random() for _ in range(cells)] for _ in range(cells)]
    step = N / cells

    def at(x, y):
        fx, fy = x / step, y / step
        x0, y0 = int(math.floor(fx)), int(math.floor(fy))
        tx, ty = fx - x0, fy - y0
        tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
        v00 = lattice[y0 % cells][x0 % cells]
        v10 = lattice[y0 % cells][(x0 + 1) % cells]
        v01 = lattice[(y0 + 1) % cells][x0 % cells]
        v11 = lattice[(y0 + 1) % cells][(x0 + 1) % cells]
        return (v00 * (1 - tx) + v10 * tx) * (1 - ty) + (v01 * (1 - tx) + v11 * tx) * ty

    return at


def rock_tile():
    """Boulders packed on a torus: every stone bevelled, lit from the top left,
    with dark joints between them, so the tile repeats without a seam."""
    rng = random.Random(1994)
    seeds = [(2.5, 3.0), (11.0, 1.5), (16.5, 8.0), (6.0, 10.5), (13.0, 14.5), (3.0, 17.0),
             (9.5, 6.5), (18.5, 17.5)]
    seeds = [(x + rng.uniform(-0.6, 0.6), y + rng.uniform(-0.6, 0.6)) for x, y in seeds]
    # each stone: a base brightness and a mix of grey rock (0) and earth (1)
    stones = [(rng.uniform(0.62, 0.95), rng.choice([0.0, 0.15, 0.6, 1.0])) for _ in seeds]
    fine = periodic_noise(rng, 10)
    coarse = periodic_noise(rng, 4)

    def height(x, y):
        d = sorted((wrap_dist(x, y, sx, sy), k) for k, (sx, sy) in enumerate(seeds))
        edge = d[1][0] - d[0][0]  # 0 on the joint between two stones
        dome = min(1.0, edge / 4.0)
        return math.sqrt(dome) + 0.18 * fine(x, y), d[0][1], edge

    out = []
    for y in range(N):
        for x in range(N):
            h, k, edge = height(x + 0.5, y + 0.5)
            hl, _, _ = height((x - 0.5) % N, (y - 0.5) % N)
            light = 0.5 + 1.6 * (h - hl)  # brighter where the stone rises toward the light
            base, earthiness = stones[k]
            v = base * (0.35 + 0.65 * max(0.0, min(1.0, light)))
            v *= 0.85 + 0.3 * coarse(x, y)
            if edge < 0.9:
                v *= 0.25 + 0.5 * edge  # the joints
            v = max(0.0, min(1.0, v))
            level = 10 + 205 * v
            grey = (level, level * 0.95, level * 0.88)
            earth = (level, level * 0.73, level * 0.52)
            rgb = tuple(g * (1 - earthiness) + e * earthiness for g, e in zip(grey, earth))
            out.append(nearest(rgb, [i for i in ROCK if i != 41]))
    return out


def target_tile(fill, outer_light, outer_dark, inner_light=255, inner_dark=100):
    """A bevelled box: light outer border and inner edge along the top and left,
    dark ones along the bottom and right."""
    out = []
    for y in range(N):
        for x in range(N):
            ring = min(x, y, N - 1 - x, N - 1 - y)
            dark_side = (x == N - 1 - ring or y == N - 1 - ring)
            if ring == 0:
                out.append(outer_dark if dark_side else outer_light)
            elif ring == 1:
                out.append(inner_dark if dark_side else inner_light)
            else:
                out.append(fill)
    return out


# ---------------------------------------------------------- helicopter pictures
# The helicopter seen from above, flying up the screen: the blue canopy bubble
# in the nose at the top, the cabin under a main rotor whose spinning blades
# blur into one light line across the whole width inside a faint disc, the tail
# boom down to the tail plane and the tail rotor. At 9 x 9 every pixel counts,
# so the pictures are drawn by hand; letters name the colours. The widths follow
# the collision points: the rotor spans all 9 columns flying straight and 7 when
# banked.
COLOURS = {
    ".": 0,      # not drawn
    "W": 255,    # rotor hub
    "L": 100,    # rotor blades, blurred into a light line
    "l": 90,     # blade tips and tail plane, a little darker: the blur thins out
    "e": 22,     # dark grey: the rim of the spinning rotor disc, faint as a blur
    "c": 41,     # light blue canopy
    "h": nearest((196, 147, 107), range(3, 107)),  # cabin, lit side
    "b": nearest((154, 110, 77), range(3, 107)),   # cabin
    "s": nearest((93, 69, 49), range(3, 107)),     # cabin shadow side and tail boom
    "R": 53,     # (150, 30, 20): the burning cabin glows dark red
    "r": 37,     # (122, 24, 16): its darker embers
    "y": 116,    # yellow flames
    "1": 107, "2": 108, "3": 109, "4": 110, "5": 116,  # explosion: red .. yellow
}

STRAIGHT = [
    "....c....",
    ".e.ccc.e.",
    "e.hcccs.e",
    "lLLLWLLLl",
    "e.hbbbs.e",
    ".e.hbs.e.",
    "....b....",
    "...lsl...",
    "....s....",
]

# Banked into a left turn: the nose swings a column left and the tail a column
# right, and the tilted rotor disc is foreshortened to 7 columns, its left half
# dipping a row below the hub and its right half rising one above.
BANKED_LEFT = [
    "...c.....",
    "..ccc.e..",
    ".hcccsLl.",
    "..hLWLs..",
    ".lLhbbse.",
    ".e..hbs..",
    ".....b...",
    "....lsl..",
    ".....s...",
]


def mirrored(rows):
    """The same picture banked the other way, still lit from the left."""
    swap = {"h": "s", "s": "h"}
    return ["".join(swap.get(ch, ch) for ch in reversed(row)) for row in rows]


SPRITES = [
    STRAIGHT,               # 1: flying straight
    BANKED_LEFT,            # 2: moving left
    mirrored(BANKED_LEFT),  # 3: moving right
    # 4: hit: flames leap from the engine under the rotor and lick up over the cabin
    ["...y..y..",
     ".eyy.yy..",
     "e.yRyyRse",
     "lLLRWRLLl",
     "e.hrRrs.e",
     ".e.hbs.e.",
     "....b....",
     "...lsl...",
     "....s...."],
    # 5: the fuel goes up: a yellow-hot ball
    [".........",
     "...1.1...",
     "..12221..",
     ".1234321.",
     "..23532..",
     ".1234321.",
     "..12221..",
     "...1.1...",
     "........."],
    # 6: at its largest, throwing sparks
    ["1...1...1",
     ".1.121.1.",
     "..23432..",
     ".1345431.",
     "124555421",
     ".1345431.",
     "..23432..",
     ".1.121.1.",
     "1...1...1"],
    # 7: dying embers drifting apart
    ["2.......1",
     "....1....",
     ".1.....2.",
     "...2.1...",
     "1..1.3..1",
     "...4.2...",
     ".2.....1.",
     "....1....",
     "1.......2"],
]


def sprite_pixels():
    out = []
    for k, rows in enumerate(SPRITES):
        assert len(rows) == 9 and all(len(r) == 9 for r in rows), k
        for row in rows:
            out.extend(COLOURS[ch] for ch in row)
    return out


def write_palette_text(path):
    lines = ["# The game palette: index, red, green, blue (8 bits each; the DAC gets the",
             "# top 6 bits). 0 black; 1, 2 and 41 the blues of the damaged target; 3..106",
             "# rock, earth and grey tones in ascending order of (red, green, blue);",
             "# 107..110 shots and fire; 111, 112 menu; 113..115 target greens; 116 yellow;",
             "# 118..126 frame blues; 128..135 star greys; 117, 127, 136..255 white.",
             "# Made by tools/art/make_game_art.py."]
    for i, (r, g, b) in enumerate(PAL):
        lines.append(f"{i:3d} {r:3d} {g:3d} {b:3d}")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "src",
                                                                 "graphics", "assets")
    write_palette_text(os.path.join(out_dir, "game_palette.txt"))
    tiles = rock_tile() + target_tile(113, 114, 115) + target_tile(2, 41, 1)
    pngio.write_indexed(os.path.join(out_dir, "tiles.png"), 20, 60, tiles, PAL)
    pngio.write_indexed(os.path.join(out_dir, "sprites.png"), 9, 63, sprite_pixels(), PAL,
                        transparent=0)


if __name__ == "__main__":
    main()
