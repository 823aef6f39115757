#!/usr/bin/env python3
"""Paints the HUD's icon pictures: the 5 x 5 icon atlas (128 px cells), the
three resource pictures side by side, and the picture of the base.

usage: ui_icons.py OUT_ROOT   (writes OUT_ROOT/assets/ui/icons/generated/...)

Every icon is a few filled shapes (circles, convex polygons, rings) over a
rounded tile, rasterised with 4 x 4 samples a pixel and composited in order,
so the same script always writes the same bytes.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngout as P  # noqa: E402

CELL = 128
SS = 4  # samples per pixel side


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def fill(self, inside, bbox, color, alpha=1.0):
        x0, y0, x1, y1 = bbox
        x0, y0 = max(0, int(math.floor(x0))), max(0, int(math.floor(y0)))
        x1, y1 = min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1)
        step = 1.0 / SS
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for sy in range(SS):
                    py = y + (sy + 0.5) * step
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) * step, py):
                            hits += 1
                if hits == 0:
                    continue
                a = alpha * hits / (SS * SS)
                p = self.px[y * self.w + x]
                out_a = a + p[3] * (1.0 - a)
                for i in range(3):
                    p[i] = (color[i] * a + p[i] * p[3] * (1.0 - a)) / out_a
                p[3] = out_a

    def rows(self):
        out = []
        for y in range(self.h):
            row = bytearray()
            for x in range(self.w):
                p = self.px[y * self.w + x]
                row.extend(int(round(max(0.0, min(1.0, c)) * 255)) for c in p)
            out.append(row)
        return out


def poly_inside(pts):
    def inside(x, y):
        sign = 0
        n = len(pts)
        for i in range(n):
            ax, ay = pts[i]
            bx, by = pts[(i + 1) % n]
            c = (bx - ax) * (y - ay) - (by - ay) * (x - ax)
            if abs(c) < 1e-9:
                continue
            s = 1 if c > 0 else -1
            if sign == 0:
                sign = s
            elif s != sign:
                return False
        return True
    return inside


class Painter:
    """Draws unit-square shapes into a region of a canvas."""

    def __init__(self, canvas, ox, oy, size):
        self.c, self.ox, self.oy, self.s = canvas, ox, oy, size

    def _pt(self, p):
        return (self.ox + p[0] * self.s, self.oy + p[1] * self.s)

    def poly(self, pts, color, alpha=1.0):
        q = [self._pt(p) for p in pts]
        xs, ys = [p[0] for p in q], [p[1] for p in q]
        self.c.fill(poly_inside(q), (min(xs), min(ys), max(xs), max(ys)), color, alpha)

    def rect(self, x0, y0, x1, y1, color, alpha=1.0):
        self.poly([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], color, alpha)

    def disc(self, cx, cy, r, color, alpha=1.0):
        (x, y), rr = self._pt((cx, cy)), r * self.s
        self.c.fill(lambda px, py: (px - x) ** 2 + (py - y) ** 2 <= rr * rr, (x - rr, y - rr, x + rr, y + rr),
                    color, alpha)

    def ring(self, cx, cy, r0, r1, color, alpha=1.0):
        (x, y), a, b = self._pt((cx, cy)), r0 * self.s, r1 * self.s
        self.c.fill(lambda px, py: a * a <= (px - x) ** 2 + (py - y) ** 2 <= b * b, (x - b, y - b, x + b, y + b),
                    color, alpha)

    def round_rect(self, x0, y0, x1, y1, r, color, alpha=1.0):
        X0, Y0 = self._pt((x0, y0))
        X1, Y1 = self._pt((x1, y1))
        R = r * self.s

        def inside(px, py):
            qx = max(X0 + R - px, 0.0, px - (X1 - R))
            qy = max(Y0 + R - py, 0.0, py - (Y1 - R))
            return qx * qx + qy * qy <= R * R and X0 <= px <= X1 and Y0 <= py <= Y1
        self.c.fill(inside, (X0, Y0, X1, Y1), color, alpha)


def shade(c, t):
    return tuple(max(0.0, min(1.0, v * (1.0 - t))) if t > 0 else v + (1.0 - v) * -t for v in c)


STEEL = (0.82, 0.86, 0.94)
DARK_STEEL = (0.48, 0.53, 0.62)
GOLD = (1.0, 0.8, 0.3)
DARK_GOLD = (0.7, 0.5, 0.16)
WOOD = (0.55, 0.35, 0.16)
DARK_WOOD = (0.36, 0.22, 0.1)
STONE = (0.66, 0.68, 0.74)
INK = (0.16, 0.1, 0.04)
RED = (0.86, 0.3, 0.24)
GREEN = (0.46, 0.84, 0.34)

# Tile colours by row: gear, skills, base upgrades, commands, resources.
TILES = [(0.24, 0.3, 0.42), (0.36, 0.24, 0.42), (0.3, 0.38, 0.22), (0.42, 0.3, 0.18), (0.38, 0.34, 0.16)]


def tile(p, color):
    p.round_rect(0.04, 0.06, 0.96, 0.98, 0.16, (0.0, 0.0, 0.0), 0.45)
    p.round_rect(0.04, 0.03, 0.96, 0.95, 0.16, shade(color, 0.5))
    p.round_rect(0.08, 0.07, 0.92, 0.91, 0.13, color)
    p.round_rect(0.08, 0.07, 0.92, 0.42, 0.13, (1.0, 1.0, 1.0), 0.08)


def sword(p, cx=0.5, scale=1.0):
    k = scale
    p.poly([(cx - 0.06 * k, 0.7), (cx - 0.06 * k, 0.2), (cx, 0.12), (cx + 0.06 * k, 0.2), (cx + 0.06 * k, 0.7)], STEEL)
    p.poly([(cx, 0.14), (cx + 0.06 * k, 0.2), (cx + 0.06 * k, 0.7), (cx, 0.7)], DARK_STEEL)
    p.rect(cx - 0.2 * k, 0.68, cx + 0.2 * k, 0.74, GOLD)
    p.rect(cx - 0.035 * k, 0.74, cx + 0.035 * k, 0.86, DARK_WOOD)
    p.disc(cx, 0.88, 0.045 * k, GOLD)


def helm(p):
    p.disc(0.5, 0.5, 0.3, STEEL)
    p.rect(0.2, 0.5, 0.8, 0.8, STEEL)
    p.rect(0.2, 0.5, 0.5, 0.8, (1.0, 1.0, 1.0), 0.15)
    p.rect(0.44, 0.5, 0.56, 0.8, INK)
    p.rect(0.16, 0.48, 0.84, 0.56, GOLD)
    p.poly([(0.44, 0.2), (0.56, 0.2), (0.52, 0.08), (0.48, 0.08)], RED)


def armor(p):
    p.poly([(0.22, 0.22), (0.78, 0.22), (0.7, 0.86), (0.3, 0.86)], (0.58, 0.66, 0.78))
    p.disc(0.24, 0.3, 0.12, DARK_STEEL)
    p.disc(0.76, 0.3, 0.12, DARK_STEEL)
    p.poly([(0.42, 0.22), (0.58, 0.22), (0.55, 0.34), (0.45, 0.34)], INK)
    p.rect(0.3, 0.58, 0.7, 0.66, GOLD)
    p.rect(0.48, 0.36, 0.52, 0.84, DARK_STEEL)


def shield(p):
    p.rect(0.2, 0.14, 0.8, 0.52, (0.28, 0.5, 0.88))
    p.poly([(0.2, 0.52), (0.8, 0.52), (0.5, 0.9)], (0.28, 0.5, 0.88))
    p.rect(0.2, 0.14, 0.5, 0.52, (1.0, 1.0, 1.0), 0.12)
    p.rect(0.46, 0.14, 0.54, 0.86, GOLD)
    p.disc(0.5, 0.44, 0.11, GOLD)


def wings(p):
    for side in (-1, 1):
        for i, y in enumerate((0.28, 0.42, 0.56)):
            tip = 0.5 + side * (0.42 - i * 0.06)
            p.poly([(0.5 + side * 0.04, y + 0.18), (tip, y - 0.06), (0.5 + side * (0.3 - i * 0.04), y + 0.22)],
                   STEEL if i % 2 == 0 else DARK_STEEL)
    p.disc(0.5, 0.56, 0.07, GOLD)


def star(p, cx, cy, r, color, points=4, inner=0.28):
    pts = []
    for i in range(points * 2):
        a = math.pi * i / points - math.pi / 2
        rr = r if i % 2 == 0 else r * inner
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    # A star is not convex: fan it into triangles around the centre.
    for i in range(len(pts)):
        p.poly([(cx, cy), pts[i], pts[(i + 1) % len(pts)]], color)


def crit(p):
    star(p, 0.5, 0.5, 0.42, GOLD)
    p.disc(0.5, 0.5, 0.08, (1.0, 0.96, 0.78))


def stun(p):
    p.poly([(0.54, 0.06), (0.72, 0.06), (0.46, 0.54), (0.28, 0.54)], (1.0, 0.86, 0.22))
    p.poly([(0.52, 0.42), (0.72, 0.42), (0.44, 0.94), (0.34, 0.94)], (1.0, 0.86, 0.22))


def poison(p):
    p.poly([(0.5, 0.1), (0.28, 0.52), (0.72, 0.52)], GREEN)
    p.disc(0.5, 0.6, 0.24, GREEN)
    p.disc(0.42, 0.56, 0.06, (0.72, 0.96, 0.62))


def evasion(p):
    teal = (0.34, 0.86, 0.8)
    for dx in (0.0, 0.3):
        p.poly([(0.14 + dx, 0.16), (0.28 + dx, 0.16), (0.5 + dx, 0.5), (0.36 + dx, 0.5)], teal)
        p.poly([(0.36 + dx, 0.5), (0.5 + dx, 0.5), (0.28 + dx, 0.84), (0.14 + dx, 0.84)], teal)


def pulverize(p):
    blast = (1.0, 0.62, 0.18)
    star(p, 0.5, 0.5, 0.44, blast, points=6, inner=0.45)
    p.disc(0.5, 0.5, 0.16, (1.0, 0.88, 0.45))


def reflect(p):
    violet = (0.76, 0.58, 0.96)
    p.poly([(0.08, 0.5), (0.34, 0.26), (0.34, 0.74)], violet)
    p.poly([(0.92, 0.5), (0.66, 0.26), (0.66, 0.74)], violet)
    p.rect(0.3, 0.44, 0.7, 0.56, violet)


def spawn_rate(p):
    sand = (0.96, 0.86, 0.55)
    p.rect(0.24, 0.08, 0.76, 0.16, GOLD)
    p.poly([(0.28, 0.16), (0.72, 0.16), (0.5, 0.5)], sand)
    p.poly([(0.5, 0.5), (0.28, 0.84), (0.72, 0.84)], sand)
    p.rect(0.24, 0.84, 0.76, 0.92, GOLD)


def food_cap(p):
    p.poly([(0.5, 0.14), (0.86, 0.46), (0.14, 0.46)], RED)
    p.rect(0.22, 0.46, 0.78, 0.84, WOOD)
    p.rect(0.42, 0.6, 0.58, 0.84, DARK_WOOD)


def bricks(p, y0=0.2):
    brick = (0.66, 0.48, 0.32)
    h = 0.2
    for row in range(3):
        y = y0 + row * (h + 0.06)
        xs = [(0.12, 0.46), (0.52, 0.88)] if row % 2 == 0 else [(0.12, 0.28), (0.34, 0.66), (0.72, 0.88)]
        for a, b in xs:
            p.rect(a, y, b, y + h, brick)


def wall_fortify(p):
    bricks(p, 0.3)
    p.rect(0.44, 0.1, 0.56, 0.9, STEEL)
    p.rect(0.1, 0.44, 0.9, 0.54, STEEL)


def tower(p, eye=False):
    p.rect(0.28, 0.16, 0.4, 0.34, STONE)
    p.rect(0.44, 0.16, 0.56, 0.34, STONE)
    p.rect(0.6, 0.16, 0.72, 0.34, STONE)
    p.rect(0.3, 0.34, 0.7, 0.9, STONE)
    p.rect(0.3, 0.34, 0.5, 0.9, (1.0, 1.0, 1.0), 0.12)
    p.rect(0.45, 0.48, 0.55, 0.68, INK)
    if eye:
        p.disc(0.5, 0.58, 0.05, GOLD)


def figure(p, cx, cy, k, body):
    p.disc(cx, cy - 0.2 * k, 0.1 * k, (0.94, 0.8, 0.66))
    p.poly([(cx - 0.16 * k, cy + 0.22 * k), (cx - 0.1 * k, cy - 0.08 * k), (cx + 0.1 * k, cy - 0.08 * k),
            (cx + 0.16 * k, cy + 0.22 * k)], body)


def army_all(p):
    figure(p, 0.28, 0.56, 0.8, (0.28, 0.5, 0.88))
    figure(p, 0.72, 0.56, 0.8, (0.28, 0.5, 0.88))
    figure(p, 0.5, 0.5, 1.0, (0.36, 0.6, 0.96))


def recruit(p):
    figure(p, 0.44, 0.54, 1.2, GREEN)
    p.rect(0.66, 0.2, 0.74, 0.52, GOLD)
    p.rect(0.54, 0.32, 0.86, 0.4, GOLD)


def armory(p):
    p.poly([(0.16, 0.4), (0.84, 0.4), (0.74, 0.56), (0.26, 0.56)], DARK_STEEL)
    p.rect(0.4, 0.56, 0.6, 0.74, DARK_STEEL)
    p.rect(0.28, 0.74, 0.72, 0.84, DARK_STEEL)
    p.rect(0.52, 0.14, 0.6, 0.4, WOOD)
    p.rect(0.42, 0.12, 0.74, 0.24, STEEL)


def super_icon(p):
    star(p, 0.5, 0.5, 0.44, (1.0, 0.5, 0.2), points=8, inner=0.5)
    star(p, 0.5, 0.5, 0.28, GOLD, points=8, inner=0.5)


def hero(p):
    p.poly([(0.2, 0.26), (0.32, 0.52), (0.2, 0.62)], GOLD)
    p.poly([(0.5, 0.16), (0.62, 0.52), (0.38, 0.52)], GOLD)
    p.poly([(0.8, 0.26), (0.8, 0.62), (0.68, 0.52)], GOLD)
    p.rect(0.2, 0.5, 0.8, 0.74, GOLD)
    p.rect(0.2, 0.66, 0.8, 0.74, DARK_GOLD)
    p.disc(0.5, 0.6, 0.06, RED)


def coins(p, cx=0.5, cy=0.5, k=1.0):
    for i, (dx, dy) in enumerate(((-0.14, 0.14), (0.14, 0.14), (0.0, -0.06))):
        x, y = cx + dx * k, cy + dy * k
        p.disc(x, y + 0.04 * k, 0.2 * k, DARK_GOLD)
        p.disc(x, y, 0.2 * k, GOLD)
        p.ring(x, y, 0.13 * k, 0.16 * k, DARK_GOLD)


def logs(p, cx=0.5, cy=0.5, k=1.0):
    for dy in (-0.16, 0.0, 0.16):
        y = cy + dy * k
        p.rect(cx - 0.34 * k, y - 0.07 * k, cx + 0.3 * k, y + 0.07 * k, WOOD)
        p.disc(cx + 0.3 * k, y, 0.07 * k, (0.86, 0.68, 0.44))
        p.ring(cx + 0.3 * k, y, 0.03 * k, 0.045 * k, DARK_WOOD)


ICONS = [
    [sword, helm, armor, shield, wings],
    [crit, stun, poison, evasion, pulverize],
    [reflect, spawn_rate, food_cap, wall_fortify, lambda p: tower(p, eye=True)],
    [army_all, recruit, bricks, tower, armory],
    [super_icon, hero, coins, logs, None],
]


def atlas():
    c = Canvas(CELL * 5, CELL * 5)
    for r, row in enumerate(ICONS):
        for col, paint in enumerate(row):
            if paint is None:
                continue
            p = Painter(c, col * CELL, r * CELL, CELL)
            tile(p, TILES[r])
            inner = Painter(c, col * CELL + CELL * 0.14, r * CELL + CELL * 0.12, CELL * 0.72)
            paint(inner)
    return c


def resources():
    c = Canvas(1020, 347)
    coins(Painter(c, 40, 35, 270), 0.5, 0.52, 1.6)
    logs(Painter(c, 375, 32, 300), 0.52, 0.5, 1.35)
    soldiers = Painter(c, 725, 27, 295)
    figure(soldiers, 0.3, 0.62, 1.5, (0.28, 0.5, 0.88))
    figure(soldiers, 0.7, 0.62, 1.5, (0.28, 0.5, 0.88))
    figure(soldiers, 0.5, 0.52, 1.9, (0.36, 0.6, 0.96))
    return c


def base():
    c = Canvas(256, 256)
    p = Painter(c, 0, 0, 256)
    p.rect(0.12, 0.4, 0.88, 0.9, STONE)
    p.rect(0.12, 0.4, 0.5, 0.9, (1.0, 1.0, 1.0), 0.1)
    for x in (0.12, 0.3, 0.48, 0.66):
        p.rect(x, 0.3, x + 0.1, 0.4, STONE)
    p.poly([(0.36, 0.9), (0.36, 0.66), (0.5, 0.56), (0.64, 0.66), (0.64, 0.9)], DARK_WOOD)
    p.rect(0.48, 0.06, 0.52, 0.3, (0.78, 0.72, 0.62))
    p.poly([(0.52, 0.06), (0.74, 0.13), (0.52, 0.2)], RED)
    return c


def main(argv):
    out = os.path.join(argv[1], "assets", "ui", "icons", "generated")
    os.makedirs(out, exist_ok=True)
    for name, canvas in (("hud_icon_atlas_v1.png", atlas()), ("hud_resource_icons_v2.png", resources()),
                         ("hud_base_icon_v1.png", base())):
        P.write_png(os.path.join(out, name), canvas.w, canvas.h, canvas.rows(), 4)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
