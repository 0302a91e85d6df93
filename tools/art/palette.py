"""The game palette: the fixed colours the game relies on, and the rock,
earth and grey ramps of entries 3..106 (kept sorted by red, green, blue)."""

FIXED = {
    0: (0, 0, 0),
    1: (0, 0, 198),
    2: (0, 0, 255),
    41: (132, 132, 255),
    107: (255, 0, 0),
    108: (255, 165, 0),
    109: (255, 206, 0),
    110: (255, 222, 0),
    111: (255, 0, 255),
    112: (196, 0, 196),
    113: (0, 255, 0),
    114: (128, 255, 128),
    115: (0, 196, 0),
    116: (255, 255, 0),
    117: (255, 255, 255),
    127: (255, 255, 255),
}
for k in range(9):
    FIXED[118 + k] = (0, 0, 55 + 25 * k)
for k in range(8):
    FIXED[128 + k] = (32 + 16 * k,) * 3
for i in range(136, 256):
    FIXED[i] = (255, 255, 255)

BELOW_41 = 38  # entries 3..40
ABOVE_41 = 65  # entries 42..106


def ramp(count, r0, r1, tint, gamma=1.0):
    """count colours from red r0 to r1; tint gives green and blue as fractions of red."""
    out = []
    for i in range(count):
        t = i / (count - 1) if count > 1 else 0.0
        r = r0 + (r1 - r0) * (t ** gamma)
        g_frac, b_frac = tint(t)
        out.append((round(r), round(r * g_frac), round(r * b_frac)))
    return out


def earth(t):   # brown in the shadows, ochre in the light
    return 0.70 + 0.06 * t, 0.48 + 0.08 * t


def stone(t):   # warm grey rock
    return 0.90 + 0.06 * t, 0.80 + 0.12 * t


def build():
    below = [(8, 0, 0), (38, 6, 5), (66, 11, 8), (94, 17, 12), (122, 24, 16)]
    below += ramp(16, 22, 128, earth)
    below += ramp(17, 14, 130, stone)
    above = [(150, 30, 20)]
    above += ramp(22, 136, 210, earth)
    above += ramp(32, 134, 206, stone)
    above += ramp(10, 210, 239, lambda t: (1.0, 1.0))  # light greys, 239 the brightest
    assert len(below) == BELOW_41 and len(above) == ABOVE_41, (len(below), len(above))
    body = sorted(set(below)) + [FIXED[41]] + sorted(set(above))
    assert len(body) == 104, len(body)
    pal = [None] * 256
    for i, c in FIXED.items():
        pal[i] = c
    for n, c in enumerate(body):
        i = 3 + n
        assert i not in FIXED or FIXED[i] == c, (i, c)
        pal[i] = c
    assert pal[3] == (8, 0, 0) and pal[106] == (239, 239, 239)
    assert all(pal[i] < pal[i + 1] for i in range(3, 106))
    return pal


if __name__ == "__main__":
    for i, c in enumerate(build()):
        if i <= 110:
            print(i, c)
