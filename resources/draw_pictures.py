#!/usr/bin/env python3
"""Draws the pictures built into VopNES and writes them as PNG files beside this script:

    logo.png     512 x 366  the shell's background while no game runs
    file.png     130 x 329  the ROM Finder's list field and scroll bar
    buttons.png   28 x 14   the panel title bar's two buttons (the right one is the close box)
    icon.png      32 x 32   the window icon, 16 colours

Run it by hand after changing a picture and commit the PNG files it writes; the build only
embeds the PNG files. Standard library only.
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


# --- PNG writing ----------------------------------------------------------------------------

def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, pixels):
    """pixels: list of rows of (r, g, b). Written indexed when it has at most 256 colours
    (4 bits per pixel for at most 16), else as plain 8-bit RGB."""
    height = len(pixels)
    width = len(pixels[0])
    colours = sorted({c for row in pixels for c in row})
    if len(colours) <= 256:
        depth = 4 if len(colours) <= 16 else 8
        index = {c: i for i, c in enumerate(colours)}
        raw = bytearray()
        for row in pixels:
            raw.append(0)
            if depth == 8:
                raw.extend(index[c] for c in row)
            else:
                for x in range(0, width, 2):
                    hi = index[row[x]]
                    lo = index[row[x + 1]] if x + 1 < width else 0
                    raw.append((hi << 4) | lo)
        header = struct.pack(">IIBBBBB", width, height, depth, 3, 0, 0, 0)
        extra = png_chunk(b"PLTE", b"".join(bytes(c) for c in colours))
    else:
        raw = bytearray()
        for row in pixels:
            raw.append(0)
            for c in row:
                raw.extend(c)
        header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
        extra = b""
    data = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + extra
            + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + png_chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)
    return len(colours)


# --- drawing helpers ------------------------------------------------------------------------

def canvas(width, height, colour):
    return [[colour] * width for _ in range(height)]


def put(img, x, y, colour):
    if 0 <= y < len(img) and 0 <= x < len(img[0]):
        img[y][x] = colour


def fill_rect(img, x0, y0, x1, y1, colour):
    """Inclusive corners."""
    for y in range(max(y0, 0), min(y1, len(img) - 1) + 1):
        row = img[y]
        for x in range(max(x0, 0), min(x1, len(row) - 1) + 1):
            row[x] = colour


def hline(img, x0, x1, y, colour):
    fill_rect(img, x0, y, x1, y, colour)


def vline(img, x, y0, y1, colour):
    fill_rect(img, x, y0, x, y1, colour)


def draw_sprite(img, x0, y0, rows, colours, scale=1):
    """rows: strings, one character per cell; '.' is transparent, other characters look up
    colours."""
    for cy, row in enumerate(rows):
        for cx, ch in enumerate(row):
            if ch != ".":
                fill_rect(img, x0 + cx * scale, y0 + cy * scale,
                          x0 + cx * scale + scale - 1, y0 + cy * scale + scale - 1, colours[ch])


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


class Random:
    """A small fixed generator, so that every run draws the same stars."""

    def __init__(self, seed):
        self.state = seed

    def next(self, n):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.state >> 8) % n


# --- fonts ----------------------------------------------------------------------------------

# Title letters: 7 cells wide, cap height 7, descender 2.
TITLE_GLYPHS = {
    "V": ["##...##", "##...##", "##...##", "##...##", ".##.##.", "..###..", "...#..."],
    "o": [".......", ".......", ".#####.", "##...##", "##...##", "##...##", ".#####."],
    "p": [".......", ".......", "######.", "##...##", "##...##", "##...##", "######.",
          "##.....", "##....."],
    "N": ["##...##", "###..##", "####.##", "##.####", "##..###", "##...##", "##...##"],
    "E": ["#######", "##.....", "##.....", "######.", "##.....", "##.....", "#######"],
    "S": [".#####.", "##...##", "##.....", ".#####.", ".....##", "##...##", ".#####."],
}

# Small letters: 5 cells wide, cap height 7, descender 2; set proportionally.
SMALL_GLYPHS = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "I": ["###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"],
    "J": ["..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "a": [".....", ".....", ".###.", "....#", ".####", "#...#", ".####"],
    "b": ["#....", "#....", "####.", "#...#", "#...#", "#...#", "####."],
    "c": [".....", ".....", ".####", "#....", "#....", "#....", ".####"],
    "d": ["....#", "....#", ".####", "#...#", "#...#", "#...#", ".####"],
    "e": [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
    "g": [".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", ".###."],
    "h": ["#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#"],
    "i": ["#", ".", "#", "#", "#", "#", "#"],
    "k": ["#...", "#...", "#..#", "#.#.", "##..", "#.#.", "#..#"],
    "l": ["##", ".#", ".#", ".#", ".#", ".#", ".#"],
    "m": [".....", ".....", "####.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"],
    "n": [".....", ".....", "####.", "#...#", "#...#", "#...#", "#...#"],
    "o": [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."],
    "p": [".....", ".....", "####.", "#...#", "#...#", "#...#", "####.", "#....", "#...."],
    "r": ["....", "....", "#.##", "##..", "#...", "#...", "#..."],
    "s": [".....", ".....", ".####", "#....", ".###.", "....#", "####."],
    "t": [".#..", ".#..", "###.", ".#..", ".#..", ".#..", "..##"],
    "u": [".....", ".....", "#...#", "#...#", "#...#", "#...#", ".####"],
    "v": [".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "y": [".....", ".....", "#...#", "#...#", "#...#", "#...#", ".####", "....#", ".###."],
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "1": [".#.", "##.", ".#.", ".#.", ".#.", ".#.", "###"],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "5": ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    "6": ["..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."],
    "7": ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    "8": [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    "9": [".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."],
    ".": [".", ".", ".", ".", ".", ".", "#"],
    ",": [".", ".", ".", ".", ".", "#", "#", "#"],
    ":": [".", ".", "#", ".", ".", ".", "#"],
    "(": ["..#", ".#.", "#..", "#..", "#..", ".#.", "..#"],
    ")": ["#..", ".#.", "..#", "..#", "..#", ".#.", "#.."],
    "*": [".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#..", "....."],
    ">": ["#...", ".#..", "..#.", "...#", "..#.", ".#..", "#..."],
    "-": ["...", "...", "...", "###", "...", "...", "..."],
    "!": ["#", "#", "#", "#", "#", ".", "#"],
    " ": ["..", "..", "..", "..", "..", "..", ".."],
}


def text_width(text, scale=1):
    return sum((len(SMALL_GLYPHS[ch][0]) + 1) * scale for ch in text) - scale


def draw_text(img, x, y, text, colour, scale=1, shadow=None, outline=None):
    for ch in text:
        glyph = SMALL_GLYPHS[ch]
        if outline is not None:
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    draw_sprite(img, x + dx, y + dy, glyph, {"#": outline}, scale)
        if shadow is not None:
            draw_sprite(img, x + scale, y + scale, glyph, {"#": shadow}, scale)
        draw_sprite(img, x, y, glyph, {"#": colour}, scale)
        x += (len(glyph[0]) + 1) * scale


def draw_text_centred(img, cx, y, text, colour, scale=1, shadow=None, outline=None):
    draw_text(img, cx - text_width(text, scale) // 2, y, text, colour, scale, shadow, outline)


# --- the logo -------------------------------------------------------------------------------

# The shell's paint tick reads the window pixel at (200, 150) while no panel is open and draws
# everything again when it finds pure black (0, 0, 0), the empty window's colour. So the logo
# has no pure black pixel at all: its darkest colour is a deep blue.
NIGHT = (8, 8, 40)
INK = (12, 8, 36)          # outlines: the logo's "black"
WHITE = (252, 252, 252)

# Sky bands from the top of the picture down to the horizon glow, in NES-like colours.
SKY_BANDS = [
    (0, NIGHT), (70, (16, 16, 72)), (130, (36, 20, 108)), (175, (68, 28, 124)),
    (210, (112, 36, 132)), (240, (168, 48, 124)), (262, (216, 72, 100)), (290, (240, 120, 80)),
]

# 4 x 4 ordered dither, so that the sky steps between bands in a pixel-art way.
BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]

LOGO_W, LOGO_H = 512, 366
# The shell's client area is 504 pixels wide: the logo's last 8 columns are never seen, so the
# picture is centred on column 252.
CENTRE_X = 252
HORIZON = 286
GROUND = 318


def sky_colour(x, y):
    for i in range(len(SKY_BANDS) - 1):
        y0, c0 = SKY_BANDS[i]
        y1, c1 = SKY_BANDS[i + 1]
        if y < y1:
            t = (y - y0) / (y1 - y0)
            # Dither only the last third of each band into the next one.
            edge = max(0.0, (t - 0.66) / 0.34)
            return c1 if edge * 16 > BAYER[y % 4][x % 4] + 0.5 else c0
    return SKY_BANDS[-1][1]


def draw_sky(img):
    for y in range(LOGO_H):
        for x in range(LOGO_W):
            img[y][x] = sky_colour(x, y)


def draw_stars(img):
    rnd = Random(1987)
    tints = [WHITE, (164, 228, 252), (252, 224, 168), (188, 188, 252)]
    for _ in range(170):
        x = rnd.next(LOGO_W)
        y = rnd.next(200)
        # Fewer stars as the sky brightens towards the horizon.
        if rnd.next(200) < y:
            continue
        colour = tints[rnd.next(len(tints))]
        dim = mix(img[y][x], colour, 0.55)
        kind = rnd.next(12)
        if kind == 0:        # a bright twinkle
            put(img, x, y, WHITE)
            for d in (1, 2):
                for dx, dy in ((d, 0), (-d, 0), (0, d), (0, -d)):
                    put(img, x + dx, y + dy, colour if d == 1 else dim)
        elif kind < 4:
            put(img, x, y, colour)
            put(img, x + 1, y, dim)
            put(img, x, y + 1, dim)
        else:
            put(img, x, y, colour if kind < 8 else dim)


def draw_shooting_star(img, x, y):
    """A streak with its head at (x, y) and its tail fading off to the lower right."""
    head = (252, 252, 252)
    for i in range(36):
        colour = mix(head, img[y + i // 3][x + i], min(1.0, i / 36 + 0.1))
        put(img, x + i, y + i // 3, colour)
    put(img, x - 1, y, head)
    put(img, x, y - 1, head)
    put(img, x, y + 1, mix(head, img[y + 1][x], 0.5))


def draw_sun(img, cx, cy, r):
    """A striped setting sun behind the hills."""
    top, bottom = (252, 224, 88), (248, 120, 88)
    for y in range(cy - r + 1, cy + 1):
        t = (y - (cy - r)) / r
        # Stripes that grow thicker towards the horizon.
        if t > 0.3:
            period = 8
            gap = 1 + int((t - 0.3) * 6)
            if (y - (cy - r)) % period < gap:
                continue
        colour = mix(top, bottom, t)
        half = int((r * r - (y - cy) ** 2) ** 0.5)
        hline(img, cx - half, cx + half, y, colour)


def hill_line(x, base, heights):
    """Height of a rounded pixel hill chain at column x."""
    best = base
    for hx, hw, hh in heights:
        d = (x - hx) / hw
        if abs(d) < 1:
            best = min(best, base - round(hh * (1 - d * d)))
    return best


def draw_hills(img):
    far = [(20, 90, 38), (150, 110, 30), (300, 120, 42), (450, 100, 34), (560, 80, 30)]
    near = [(-20, 100, 26), (110, 80, 18), (240, 70, 12), (380, 110, 28), (520, 90, 22)]
    far_colour, far_edge = (88, 24, 104), (120, 44, 132)
    near_colour, near_edge, near_dot = (0, 88, 56), (0, 148, 64), (0, 64, 44)
    for x in range(LOGO_W):
        top = hill_line(x, HORIZON + 6, far)
        vline(img, x, top, GROUND - 1, far_colour)
        put(img, x, top, far_edge)
        top = hill_line(x, GROUND, near)
        vline(img, x, top, GROUND - 1, near_colour)
        put(img, x, top, near_edge)
        put(img, x, top + 1, near_edge)
        # A few darker bushes in the near hills.
        for y in range(top + 4, GROUND - 1):
            if (x * 7 + y * 13) % 61 == 0:
                put(img, x, y, near_dot)
                put(img, x + 1, y, near_dot)


def draw_ground(img):
    """Brick ground like an old platformer's, 16-pixel blocks."""
    brick, mortar, light, dark = (200, 76, 12), (252, 152, 56), (252, 188, 148), (136, 20, 0)
    grass, grass_light = (0, 168, 0), (128, 208, 16)
    fill_rect(img, 0, GROUND, LOGO_W - 1, LOGO_H - 1, brick)
    hline(img, 0, LOGO_W - 1, GROUND, grass_light)
    fill_rect(img, 0, GROUND + 1, LOGO_W - 1, GROUND + 3, grass)
    for y in range(GROUND + 4, LOGO_H):
        row = (y - GROUND - 4) // 8
        offset = 8 if row % 2 else 0
        for x in range(LOGO_W):
            bx = (x + offset) % 16
            by = (y - GROUND - 4) % 8
            if by == 7 or bx == 15:
                img[y][x] = dark
            elif by == 0 or bx == 0:
                img[y][x] = light if (by == 0 and bx != 0) else mortar
    for x in range(0, LOGO_W, 3):
        put(img, x, GROUND + 4, grass)


def title_mask(text, scale):
    cells_w = sum(len(TITLE_GLYPHS[ch][0]) + 1 for ch in text) - 1
    width, height = cells_w * scale, 9 * scale
    mask = [[False] * width for _ in range(height)]
    cx = 0
    for ch in text:
        glyph = TITLE_GLYPHS[ch]
        for gy, row in enumerate(glyph):
            for gx, c in enumerate(row):
                if c == "#":
                    for y in range(gy * scale, gy * scale + scale):
                        for x in range((cx + gx) * scale, (cx + gx) * scale + scale):
                            mask[y][x] = True
        cx += len(glyph[0]) + 1
    return mask


def draw_title(img, x0, y0, scale):
    mask = title_mask("VopNES", scale)
    h, w = len(mask), len(mask[0])

    def inside(x, y):
        return 0 <= y < h and 0 <= x < w and mask[y][x]

    def near(x, y, r):
        return any(inside(x + dx, y + dy) for dy in range(-r, r + 1) for dx in range(-r, r + 1))

    shadow, outline = (40, 12, 72), INK
    depth = 6
    # A deep extrusion towards the lower right, then the outline, then the face.
    for y in range(-4, h + depth + 4):
        for x in range(-4, w + depth + 4):
            if inside(x, y):
                continue
            if any(inside(x - d, y - d) for d in range(1, depth + 1)):
                put(img, x0 + x, y0 + y, shadow)
    for y in range(-3, h + 3):
        for x in range(-3, w + 3):
            if not inside(x, y) and near(x, y, 3):
                put(img, x0 + x, y0 + y, outline)
    top, middle, bottom = (252, 236, 128), (248, 160, 24), (224, 60, 28)
    cap = 7 * scale
    for y in range(h):
        # One colour step per letter cell row, as a palette-limited title would have.
        t = min((y // scale) / (cap // scale - 1), 1.0)
        face = mix(top, middle, t / 0.5) if t < 0.5 else mix(middle, bottom, (t - 0.5) / 0.5)
        for x in range(w):
            if not inside(x, y):
                continue
            if not inside(x, y - 3) or not inside(x - 3, y):
                colour = mix(face, WHITE, 0.55)      # lit upper left edge
            elif not inside(x, y + 3) or not inside(x + 3, y):
                colour = mix(face, (136, 20, 0), 0.45)  # shaded lower right edge
            else:
                colour = face
            put(img, x0 + x, y0 + y, colour)
    return w, h


def controller_cells():
    """The pad as a 31 x 12 grid of colour letters: grey body, dark face, d-pad, the centre
    stripes with Select and Start, and the two red buttons."""
    w, h = 31, 12
    g = [["H"] * w for _ in range(h)]

    def box(x0, y0, x1, y1, ch):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                g[y][x] = ch

    for x in range(w):
        g[0][x] = g[h - 1][x] = "L"
    for y in range(h):
        g[y][0] = g[y][w - 1] = "L"
    for x, y in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
        g[y][x] = "."
    box(2, 2, 28, 9, "K")
    box(3, 5, 8, 6, "P")
    box(5, 3, 6, 8, "P")
    box(10, 3, 17, 3, "G")
    box(10, 5, 17, 8, "G")
    box(11, 7, 12, 7, "k")
    box(15, 7, 16, 7, "k")
    return ["".join(row) for row in g]


CONTROLLER = controller_cells()
CONTROLLER_COLOURS = {"L": (140, 140, 148), "H": (196, 196, 196), "K": (28, 24, 40),
                      "P": (72, 72, 84), "G": (120, 120, 128), "k": (36, 32, 48)}


def draw_controller(img, x0, y0, scale):
    draw_sprite(img, x0, y0, CONTROLLER, CONTROLLER_COLOURS, scale)
    # Pixel-sized details: shine on the d-pad, and the B and A labels.
    fill_rect(img, x0 + 5 * scale + 1, y0 + 3 * scale + 1, x0 + 5 * scale + 2,
              y0 + 3 * scale + 2, (124, 124, 140))
    # The round B and A buttons, drawn at pixel size so that they are round.
    red, shine, rim = (228, 32, 40), (252, 136, 136), (148, 16, 24)
    for bx in (19, 24):
        cx, cy = x0 + (bx + 2) * scale - 0.5, y0 + 5 * scale - 0.5
        r = 2 * scale - 0.5
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                d2 = (x - cx) ** 2 + (y - cy) ** 2
                if d2 <= r * r:
                    lower_right = (x - cx) + (y - cy) > r * 0.9
                    put(img, x, y, rim if lower_right else red)
        fill_rect(img, round(cx - r / 2) - 1, round(cy - r / 2) - 1, round(cx - r / 2),
                  round(cy - r / 2), shine)
    label = (228, 32, 40)
    draw_text(img, x0 + 20 * scale + 2, y0 + 7 * scale + 2, "B", label)
    draw_text(img, x0 + 25 * scale + 2, y0 + 7 * scale + 2, "A", label)


CARTRIDGE = [
    "GGGGGGGGGGGGGGGGGGGGGG",
    "GHHHHHHHHHHHHHHHHHHHHd",
    "GHBBBBBBBBBBBBBBBBBBHd",
    "GHBRRRRRRRRRRRRRRRRBHd",
    "GHBRRRRRRRRRRRRRRRRBHd",
    "GHBRRRRRRRRRRRRRRRRBHd",
    "GHBSSSSSSSSSSSSSSSSBHd",
    "GHBSSSSSSSSSSSSSSSSBHd",
    "GHBSSYSSSSSSSSMSSSSBHd",
    "GHBSSSSSSSSSSMMMSSSBHd",
    "GHBSSSSSSSSSMMMMMSSBHd",
    "GHBSSSSSSMSMMMMMMMSBHd",
    "GHBSSSSSMMMMMMMMMMMBHd",
    "GHBWWWWWWWWWWWWWWWWBHd",
    "GHBBBBBBBBBBBBBBBBBBHd",
    "GHHHHHHHHHHHHHHHHHHHHd",
    "GHDDDDDDDDDDDDDDDDDDHd",
    "GHHHHHHHHHHHHHHHHHHHHd",
    "GHDDDDDDDDDDDDDDDDDDHd",
    "GHHHHHHHHHHHHHHHHHHHHd",
    "GHDDDDDDDDDDDDDDDDDDHd",
    "GHHHHHHHHHHHHHHHHHHHHd",
    "GHDDDDDDDDDDDDDDDDDDHd",
    "GHHHHHHHHHHHHHHHHHHHHd",
    "Gddddddddddddddddddddd",
]


def draw_cartridge(img, x0, y0, scale):
    """An NES game pak seen from the front: a red title band and a little landscape on its
    label, grip grooves below."""
    colours = {"G": (200, 200, 208), "H": (164, 164, 172), "D": (116, 116, 128),
               "d": (92, 92, 104), "B": INK, "S": (60, 188, 252), "M": (0, 136, 56),
               "Y": (252, 224, 88), "W": (252, 252, 252), "R": (216, 40, 16)}
    draw_sprite(img, x0, y0, CARTRIDGE, colours, scale)
    draw_text_centred(img, x0 + 11 * scale, y0 + 3 * scale + 1, "VOP", WHITE)
    return len(CARTRIDGE[0]) * scale, len(CARTRIDGE) * scale


def draw_cord(img, p0, p1, p2, p3):
    """The pad's cord: a curve from its top edge down to the grass, then along it to the left
    edge of the picture."""
    cord, shine = (60, 56, 72), (100, 96, 116)
    steps = 400
    for i in range(steps + 1):
        t = i / steps
        u = 1 - t
        x = u ** 3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t ** 3 * p3[0]
        y = u ** 3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t ** 3 * p3[1]
        fill_rect(img, round(x), round(y), round(x) + 1, round(y) + 1, cord)
        put(img, round(x), round(y), shine)
    hline(img, 0, p3[0], p3[1], shine)
    hline(img, 0, p3[0], p3[1] + 1, cord)


def drop_shadow(img, x0, x1, y, colour):
    """A flat oval shadow on the grass under an object."""
    cx, half = (x0 + x1) / 2, (x1 - x0) / 2
    for dy in range(3):
        w = half * (1 - dy * 0.25)
        hline(img, round(cx - w), round(cx + w), y + dy, colour)


def draw_logo():
    img = canvas(LOGO_W, LOGO_H, NIGHT)
    draw_sky(img)
    draw_stars(img)
    draw_shooting_star(img, 96, 18)
    draw_sun(img, 330, HORIZON - 8, 52)
    draw_hills(img)
    draw_ground(img)

    scale = 9
    title_w = (sum(len(TITLE_GLYPHS[ch][0]) + 1 for ch in "VopNES") - 1) * scale
    draw_title(img, CENTRE_X - title_w // 2 - 3, 40, scale)

    draw_text_centred(img, CENTRE_X, 140, "v.0.1.0 (Public Alpha)", (252, 224, 168), 2,
                      shadow=INK)
    draw_text_centred(img, CENTRE_X, 170, "*Vop* *Vop* *Vop*", (188, 188, 252), 1, shadow=INK)

    # The controller rests on the grass, its cord trailing off to the left.
    cscale = 4
    cw, ch = len(CONTROLLER[0]) * cscale, len(CONTROLLER) * cscale
    cx0, cy0 = 178, GROUND - ch + 2
    drop_shadow(img, cx0 + 4, cx0 + cw - 4, GROUND + 1, (0, 112, 0))
    draw_cord(img, (cx0 + 28, cy0), (cx0 + 16, cy0 - 30), (cx0 - 36, cy0 - 24),
              (cx0 - 56, GROUND - 1))
    draw_controller(img, cx0, cy0, cscale)

    # The cartridge stands on the grass beside it.
    kscale = 3
    kw, kh = len(CARTRIDGE[0]) * kscale, len(CARTRIDGE) * kscale
    kx0, ky0 = 392, GROUND - kh + 2
    drop_shadow(img, kx0 + 2, kx0 + kw - 2, GROUND + 1, (0, 112, 0))
    draw_cartridge(img, kx0, ky0, kscale)

    draw_text_centred(img, CENTRE_X, LOGO_H - 24, "File > Rom Finder: pick a game!",
                      WHITE, 1, outline=(88, 12, 0))
    return img


# --- the ROM Finder's list picture ----------------------------------------------------------

GREY = (192, 192, 192)
DARK_GREY = (128, 128, 128)
BLACK = (0, 0, 0)
PURE_WHITE = (255, 255, 255)
# The scroll bar's raised edges use an off-white, so that only the list field is white.
BAR_LIGHT = (232, 232, 232)
TRACK = (208, 208, 208)

FILE_W, FILE_H = 130, 329
FIELD_X0, FIELD_X1, FIELD_Y0, FIELD_Y1 = 3, 116, 3, 325
BAR_X0, BAR_X1 = 119, 129
UP_Y0, UP_Y1 = 0, 45
DOWN_Y0, DOWN_Y1 = 281, 328


def raised_button(img, x0, y0, x1, y1):
    fill_rect(img, x0, y0, x1, y1, GREY)
    hline(img, x0 + 1, x1 - 1, y0 + 1, BAR_LIGHT)
    vline(img, x0 + 1, y0 + 1, y1 - 1, BAR_LIGHT)
    hline(img, x0, x1, y1, BLACK)
    vline(img, x1, y0, y1, BLACK)
    hline(img, x0 + 1, x1 - 1, y1 - 1, DARK_GREY)
    vline(img, x1 - 1, y0 + 1, y1 - 1, DARK_GREY)


def arrow(img, cx, cy, up):
    """A 7-pixel wide solid triangle, 4 rows high, centred on (cx, cy)."""
    for i in range(4):
        half = i if up else 3 - i
        hline(img, cx - half, cx + half, cy - 2 + i, BLACK)


def draw_file():
    img = canvas(FILE_W, FILE_H, GREY)
    # The sunken border round the list field: dark grey then black at the top and left,
    # light grey then white at the bottom and right.
    hline(img, 1, 118, 1, DARK_GREY)
    vline(img, 1, 1, 327, DARK_GREY)
    hline(img, 2, 117, 2, BLACK)
    vline(img, 2, 2, 326, BLACK)
    hline(img, 2, 117, 326, GREY)
    vline(img, 117, 2, 326, GREY)
    hline(img, 1, 118, 327, PURE_WHITE)
    vline(img, 118, 1, 327, PURE_WHITE)
    fill_rect(img, FIELD_X0, FIELD_Y0, FIELD_X1, FIELD_Y1, PURE_WHITE)

    # The scroll bar: a flat track with a raised arrow button at each end.
    fill_rect(img, BAR_X0, 0, BAR_X1, FILE_H - 1, TRACK)
    for y in range(UP_Y1 + 1, DOWN_Y0):
        if y % 2 == 0:
            for x in range(BAR_X0 + (y // 2) % 2, BAR_X1 + 1, 2):
                put(img, x, y, GREY)
    raised_button(img, BAR_X0, UP_Y0, BAR_X1, UP_Y1)
    raised_button(img, BAR_X0, DOWN_Y0, BAR_X1, DOWN_Y1)
    centre_x = (BAR_X0 + BAR_X1) // 2
    arrow(img, centre_x, (UP_Y0 + UP_Y1) // 2, True)
    arrow(img, centre_x, (DOWN_Y0 + DOWN_Y1) // 2, False)
    return img


# --- the title bar's buttons ----------------------------------------------------------------

FIELD = (176, 176, 176)


def sunken_button(img, x0, y0):
    x1, y1 = x0 + 11, y0 + 11
    fill_rect(img, x0, y0, x1, y1, GREY)
    hline(img, x0, x1 - 1, y0, DARK_GREY)
    vline(img, x0, y0, y1 - 1, DARK_GREY)
    hline(img, x0 + 1, x1 - 2, y0 + 1, BLACK)
    vline(img, x0 + 1, y0 + 1, y1 - 2, BLACK)
    hline(img, x0, x1, y1, PURE_WHITE)
    vline(img, x1, y0, y1, PURE_WHITE)


def draw_buttons():
    img = canvas(28, 14, FIELD)
    sunken_button(img, 1, 1)
    sunken_button(img, 15, 1)
    # The left button's downward arrow: 7 pixels wide, 4 rows, in the face (columns 3 to 11).
    for i in range(4):
        hline(img, 4 + i, 10 - i, 5 + i, BLACK)
    # The close box's X: two pixels thick, over rows 4 to 9.
    for i in range(6):
        put(img, 18 + i, 4 + i, BLACK)
        put(img, 19 + i, 4 + i, BLACK)
        put(img, 24 - i, 4 + i, BLACK)
        put(img, 23 - i, 4 + i, BLACK)
    return img


# --- the window icon ------------------------------------------------------------------------

def draw_icon():
    """The pad from the logo at one pixel per cell, under a starry sky on a strip of brick
    ground. At most 16 colours."""
    sky_top, sky_bottom = (16, 16, 72), (36, 20, 108)
    img = canvas(32, 32, sky_top)
    for y in range(32):
        for x in range(32):
            lower = y > 12 or (y > 8 and (x + y) % 2 == 0)
            img[y][x] = sky_bottom if lower else sky_top
    for x, y in ((4, 3), (13, 2), (25, 5), (29, 1), (8, 7)):
        img[y][x] = WHITE
    cells = [row[:14] + row[15:] for row in CONTROLLER]      # 30 cells wide
    colours = dict(CONTROLLER_COLOURS)
    draw_sprite(img, 1, 10, cells, colours)
    red, shine = (228, 32, 40), (252, 136, 136)
    for bx in (18, 23):
        fill_rect(img, 1 + bx, 10 + 4, 1 + bx + 3, 10 + 5, red)
        hline(img, 2 + bx, 3 + bx, 10 + 3, red)
        hline(img, 2 + bx, 3 + bx, 10 + 6, red)
        put(img, 2 + bx, 10 + 4, shine)
    grass, grass_light = (0, 168, 0), (128, 208, 16)
    brick, mortar = (200, 76, 12), (136, 20, 0)
    hline(img, 0, 31, 24, grass_light)
    fill_rect(img, 0, 25, 31, 26, grass)
    fill_rect(img, 0, 27, 31, 31, brick)
    hline(img, 0, 31, 29, mortar)
    for x in range(0, 32, 8):
        vline(img, x + 7, 27, 28, mortar)
        vline(img, x + 3, 30, 31, mortar)
    return img


def main():
    for name, draw in (("logo.png", draw_logo), ("file.png", draw_file),
                       ("buttons.png", draw_buttons), ("icon.png", draw_icon)):
        img = draw()
        count = write_png(os.path.join(HERE, name), img)
        print(f"{name}: {len(img[0])} x {len(img)}, {count} colours")


if __name__ == "__main__":
    main()
