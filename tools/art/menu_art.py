#!/usr/bin/env python3
"""Paints the menu's pictures: the roster art atlas (4 x 2 cells of 384 x 512),
the system art atlas and the Velkane HQ atlas (4 x 3 cells of 362 each), the menu backdrop and the home's
painted chrome (1280 x 720, transparent between its plates, with the texts of
its zones in a stroke lettering of its own).

usage: menu_art.py OUT_ROOT   (writes OUT_ROOT/assets/ui/icons/generated/...)

Shapes are signed-distance functions filled with a one-pixel soft edge and
composited in order; everything is plain float arithmetic on fixed inputs,
so the same script always writes the same bytes.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngout as P  # noqa: E402


def hexrgb(h):
    return (int(h[0:2], 16) / 255.0, int(h[2:4], 16) / 255.0, int(h[4:6], 16) / 255.0)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


class Canvas:
    def __init__(self, w, h, bg=None):
        self.w, self.h = w, h
        n = w * h
        if bg is None:
            self.r, self.g, self.b, self.a = [0.0] * n, [0.0] * n, [0.0] * n, [0.0] * n
        else:
            self.r, self.g, self.b, self.a = [bg[0]] * n, [bg[1]] * n, [bg[2]] * n, [1.0] * n

    def blend(self, i, c, a):
        if a <= 0.0:
            return
        oa = self.a[i]
        out = a + oa * (1.0 - a)
        k = oa * (1.0 - a)
        self.r[i] = (c[0] * a + self.r[i] * k) / out
        self.g[i] = (c[1] * a + self.g[i] * k) / out
        self.b[i] = (c[2] * a + self.b[i] * k) / out
        self.a[i] = out

    def fill(self, sdf, bbox, color, alpha=1.0):
        """color: an (r, g, b) or a function (x, y) -> (r, g, b)."""
        x0, y0, x1, y1 = bbox
        x0, y0 = max(0, int(math.floor(x0)) - 1), max(0, int(math.floor(y0)) - 1)
        x1, y1 = min(self.w, int(math.ceil(x1)) + 2), min(self.h, int(math.ceil(y1)) + 2)
        flat = not callable(color)
        for y in range(y0, y1):
            py = y + 0.5
            row = y * self.w
            for x in range(x0, x1):
                px = x + 0.5
                d = sdf(px, py)
                if d >= 0.5:
                    continue
                cov = 1.0 if d <= -0.5 else 0.5 - d
                self.blend(row + x, color if flat else color(px, py), cov * alpha)

    def fill_mask(self, mask, x0, y0, w, color, alpha=1.0):
        for j in range(len(mask) // w):
            y = y0 + j
            if y < 0 or y >= self.h:
                continue
            for i in range(w):
                m = mask[j * w + i]
                x = x0 + i
                if m > 0.0 and 0 <= x < self.w:
                    self.blend(y * self.w + x, color, m * alpha)

    def rows(self, channels):
        out = []
        for y in range(self.h):
            row = bytearray()
            base = y * self.w
            for x in range(self.w):
                i = base + x
                row.append(int(round(clamp01(self.r[i]) * 255)))
                row.append(int(round(clamp01(self.g[i]) * 255)))
                row.append(int(round(clamp01(self.b[i]) * 255)))
                if channels == 4:
                    row.append(int(round(clamp01(self.a[i]) * 255)))
            out.append(row)
        return out


# ---------------------------------------------------------------- shapes

def circle(cx, cy, r):
    return (lambda x, y: math.hypot(x - cx, y - cy) - r), (cx - r, cy - r, cx + r, cy + r)


def ring(cx, cy, r, w):
    return (lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - w), (cx - r - w, cy - r - w, cx + r + w, cy + r + w)


def rbox(x, y, w, h, rad):
    cx, cy, hw, hh = x + w / 2.0, y + h / 2.0, w / 2.0, h / 2.0

    def f(px, py):
        qx = abs(px - cx) - hw + rad
        qy = abs(py - cy) - hh + rad
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - rad
    return f, (x, y, x + w, y + h)


def rbox_ring(x, y, w, h, rad, width):
    f, bb = rbox(x, y, w, h, rad)
    return (lambda px, py: abs(f(px, py) + width) - width), bb


def capsule(ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy

    def f(px, py):
        t = 0.0 if ll == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / ll))
        return math.hypot(px - ax - dx * t, py - ay - dy * t) - r
    return f, (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r)


def poly(pts):
    """A convex polygon, either winding."""
    n = len(pts)
    area = sum(pts[i][0] * pts[(i + 1) % n][1] - pts[(i + 1) % n][0] * pts[i][1] for i in range(n))
    s = 1.0 if area > 0 else -1.0
    edges = []
    for i in range(n):
        (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
        ex, ey = bx - ax, by - ay
        ln = math.hypot(ex, ey) or 1.0
        # Outward normal for the polygon's winding.
        edges.append((ax, ay, s * ey / ln, -s * ex / ln))

    def f(px, py):
        return max((px - ax) * nx + (py - ay) * ny for ax, ay, nx, ny in edges)
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    return f, (min(xs), min(ys), max(xs), max(ys))


def put(c, shape, color, alpha=1.0):
    c.fill(shape[0], shape[1], color, alpha)


# ---------------------------------------------------------------- lettering

STROKES = {
    "A": [[(0, 6), (2, 0), (4, 6)], [(0.8, 3.8), (3.2, 3.8)]],
    "B": [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)], [(3, 3), (4, 4), (4, 5), (3, 6), (0, 6)]],
    "C": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5)]],
    "D": [[(0, 0), (0, 6), (2.4, 6), (4, 4.4), (4, 1.6), (2.4, 0), (0, 0)]],
    "E": [[(4, 0), (0, 0), (0, 6), (4, 6)], [(0, 3), (3, 3)]],
    "F": [[(4, 0), (0, 0), (0, 6)], [(0, 3), (3, 3)]],
    "G": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 3.4), (2.2, 3.4)]],
    "H": [[(0, 0), (0, 6)], [(4, 0), (4, 6)], [(0, 3), (4, 3)]],
    "I": [[(1, 0), (3, 0)], [(2, 0), (2, 6)], [(1, 6), (3, 6)]],
    "K": [[(0, 0), (0, 6)], [(4, 0), (0, 3.6)], [(1.4, 2.4), (4, 6)]],
    "L": [[(0, 0), (0, 6), (4, 6)]],
    "M": [[(0, 6), (0, 0), (2, 3.2), (4, 0), (4, 6)]],
    "N": [[(0, 6), (0, 0), (4, 6), (4, 0)]],
    "O": [[(1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0)]],
    "P": [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)]],
    "Q": [[(1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0)], [(2.6, 4.6), (4.2, 6.4)]],
    "R": [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)], [(2, 3), (4, 6)]],
    "S": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 2), (1, 3), (3, 3), (4, 4), (4, 5), (3, 6), (1, 6), (0, 5)]],
    "T": [[(0, 0), (4, 0)], [(2, 0), (2, 6)]],
    "U": [[(0, 0), (0, 5), (1, 6), (3, 6), (4, 5), (4, 0)]],
    "V": [[(0, 0), (2, 6), (4, 0)]],
    "W": [[(0, 0), (1, 6), (2, 3), (3, 6), (4, 0)]],
    "Y": [[(0, 0), (2, 3), (4, 0)], [(2, 3), (2, 6)]],
    "1": [[(1, 1), (2, 0), (2, 6)], [(1, 6), (3, 6)]],
    "2": [[(0, 1), (1, 0), (3, 0), (4, 1), (4, 2), (0, 6), (4, 6)]],
    "*": [[(0.9, 3), (0.9, 3)]],
}


def text_width(text, cap):
    u = cap / 6.0
    w = 0.0
    for ch in text:
        w += 3.0 * u if ch == " " else (3.4 * u if ch == "*" else 5.6 * u)
    return w - 1.6 * u


def text(c, s, x, y, cap, color, outline=None, weight=0.55):
    """Cap-height lettering from its top-left corner; an outline rings it."""
    u = cap / 6.0
    r = u * weight
    pad = r + (3 if outline else 1) + 2
    w = int(text_width(s, cap) + 2 * pad) + 2
    h = int(cap + 2 * pad) + 2
    ox, oy = int(math.floor(x - pad)), int(math.floor(y - pad))
    segs = []
    pen = x
    for ch in s:
        if ch == " ":
            pen += 3.0 * u
            continue
        for line in STROKES.get(ch, []):
            for k in range(max(1, len(line) - 1)):
                a = line[k]
                b = line[min(k + 1, len(line) - 1)]
                segs.append((pen + a[0] * u, y + a[1] * u, pen + b[0] * u, y + b[1] * u))
        pen += 3.4 * u if ch == "*" else 5.6 * u

    def mask(extra):
        m = [0.0] * (w * h)
        for ax, ay, bx, by in segs:
            rr = r * (1.6 if ax == bx and ay == by else 1.0) + extra
            f, bb = capsule(ax, ay, bx, by, rr)
            for yy in range(max(0, int(bb[1]) - oy - 1), min(h, int(bb[3]) - oy + 2)):
                for xx in range(max(0, int(bb[0]) - ox - 1), min(w, int(bb[2]) - ox + 2)):
                    d = f(ox + xx + 0.5, oy + yy + 0.5)
                    cov = 1.0 if d <= -0.5 else (0.0 if d >= 0.5 else 0.5 - d)
                    i = yy * w + xx
                    if cov > m[i]:
                        m[i] = cov
        return m
    if outline:
        c.fill_mask(mask(2.2), ox, oy, w, outline, 0.9)
    c.fill_mask(mask(0.0), ox, oy, w, color)


def text_centered(c, s, cx, y, cap, color, outline=None, weight=0.55):
    text(c, s, cx - text_width(s, cap) / 2.0, y, cap, color, outline, weight)


# ---------------------------------------------------------------- shared art

GOLD = hexrgb("ffd147")
BRASS = hexrgb("94733a")
INK = hexrgb("1c1510")
STEEL = hexrgb("c9d2de")


def plate(c, x, y, w, h, rad, top, bottom, rim=BRASS, alpha=0.96, rim_w=1.6):
    put(c, rbox(x + 2, y + 4, w, h, rad), (0, 0, 0), 0.35 * alpha)
    put(c, rbox(x, y, w, h, rad), lambda px, py: mix(top, bottom, clamp01((py - y) / max(1.0, h))), alpha)
    put(c, rbox_ring(x, y, w, h, rad, rim_w), rim, alpha)
    put(c, rbox_ring(x + 3, y + 3, w - 6, h - 6, max(1, rad - 3), 0.6), mix(rim, (1, 1, 1), 0.25), 0.35 * alpha)
    for rx, ry in ((x + 9, y + 9), (x + w - 9, y + 9), (x + 9, y + h - 9), (x + w - 9, y + h - 9)):
        put(c, circle(rx, ry, 2.6), mix(GOLD, BRASS, 0.4), alpha)


def icon(c, kind, cx, cy, s, color=GOLD, dark=INK):
    """A simple emblem of about 2s across, centred on (cx, cy)."""
    def P(pts):
        return [(cx + px * s, cy + py * s) for px, py in pts]
    if kind == "shield":
        put(c, poly(P([(-0.8, -0.9), (0.8, -0.9), (0.8, 0.1), (0, 0.95), (-0.8, 0.1)])), color)
        put(c, poly(P([(-0.55, -0.65), (0.55, -0.65), (0.55, 0.05), (0, 0.65), (-0.55, 0.05)])), dark, 0.55)
        put(c, capsule(cx, cy - 0.5 * s, cx, cy + 0.45 * s, 0.08 * s), color)
    elif kind == "crown":
        put(c, poly(P([(-0.85, 0.55), (0.85, 0.55), (0.85, 0.75), (-0.85, 0.75)])), color)
        for px in (-0.85, -0.28, 0.28, 0.85):
            put(c, poly(P([(px - 0.28, 0.55), (px + 0.28, 0.55), (px, -0.55)])), color)
            put(c, circle(cx + px * s, cy - 0.62 * s, 0.11 * s), color)
    elif kind == "hammer":
        put(c, capsule(cx - 0.5 * s, cy + 0.8 * s, cx + 0.25 * s, cy - 0.2 * s, 0.1 * s), color)
        put(c, poly(P([(-0.15, -0.75), (0.75, 0.05), (0.45, 0.4), (-0.45, -0.4)])), color)
    elif kind == "leaf":
        put(c, poly(P([(0, -0.95), (0.6, -0.2), (0.45, 0.45), (0, 0.85), (-0.45, 0.45), (-0.6, -0.2)])), color)
        put(c, capsule(cx, cy - 0.7 * s, cx, cy + 0.95 * s, 0.06 * s), dark, 0.6)
    elif kind == "axe":
        put(c, capsule(cx, cy - 0.9 * s, cx, cy + 0.9 * s, 0.09 * s), color)
        put(c, poly(P([(0.05, -0.75), (0.8, -0.95), (0.95, -0.2), (0.8, 0.4), (0.05, 0.1)])), color)
        put(c, poly(P([(-0.05, -0.65), (-0.6, -0.8), (-0.7, -0.25), (-0.6, 0.25), (-0.05, 0.0)])), color, 0.8)
    elif kind == "horns":
        put(c, circle(cx, cy + 0.2 * s, 0.55 * s), color)
        put(c, poly(P([(-0.45, -0.05), (-0.2, -0.25), (-0.85, -0.95)])), color)
        put(c, poly(P([(0.45, -0.05), (0.2, -0.25), (0.85, -0.95)])), color)
        put(c, circle(cx - 0.2 * s, cy + 0.12 * s, 0.09 * s), dark)
        put(c, circle(cx + 0.2 * s, cy + 0.12 * s, 0.09 * s), dark)
    elif kind == "bolt":
        put(c, poly(P([(0.1, -0.95), (0.45, -0.95), (0.05, -0.1), (-0.5, -0.1)])), color)
        put(c, poly(P([(-0.5, -0.1), (0.45, -0.1), (-0.25, 0.95)])), color)
    elif kind == "swords":
        for sgn in (-1, 1):
            put(c, capsule(cx - 0.75 * sgn * s, cy + 0.75 * s, cx + 0.7 * sgn * s, cy - 0.7 * s, 0.08 * s), color)
            put(c, capsule(cx - 0.7 * sgn * s, cy + 0.35 * s, cx - 0.35 * sgn * s, cy + 0.7 * s, 0.07 * s), color)
    elif kind == "question":
        # The hook: an arc from the left over the top and down to the stem.
        steps = 14
        for k in range(steps):
            a0 = math.pi * (1.0 + 1.5 * k / steps)
            a1 = math.pi * (1.0 + 1.5 * (k + 1) / steps)
            put(c, capsule(cx + math.cos(a0) * 0.4 * s, cy - 0.35 * s + math.sin(a0) * 0.4 * s,
                           cx + math.cos(a1) * 0.4 * s, cy - 0.35 * s + math.sin(a1) * 0.4 * s, 0.12 * s), color)
        put(c, capsule(cx, cy + 0.05 * s, cx, cy + 0.35 * s, 0.12 * s), color)
        put(c, circle(cx, cy + 0.72 * s, 0.14 * s), color)
    elif kind == "gear":
        for k in range(8):
            a = k * math.pi / 4
            put(c, capsule(cx + math.cos(a) * 0.55 * s, cy + math.sin(a) * 0.55 * s,
                           cx + math.cos(a) * 0.85 * s, cy + math.sin(a) * 0.85 * s, 0.14 * s), color)
        put(c, ring(cx, cy, 0.55 * s, 0.17 * s), color)
        put(c, circle(cx, cy, 0.2 * s), color)
    elif kind == "monitor":
        put(c, rbox_ring(cx - 0.85 * s, cy - 0.65 * s, 1.7 * s, 1.1 * s, 0.1 * s, 0.08 * s), color)
        put(c, poly(P([(-0.6, 0.1), (-0.2, -0.3), (0.1, 0.0), (0.3, -0.2), (0.65, 0.3), (-0.6, 0.3)])), color, 0.8)
        put(c, capsule(cx - 0.4 * s, cy + 0.75 * s, cx + 0.4 * s, cy + 0.75 * s, 0.07 * s), color)
    elif kind == "pad":
        put(c, rbox(cx - 0.9 * s, cy - 0.45 * s, 1.8 * s, 0.9 * s, 0.4 * s), color)
        put(c, capsule(cx - 0.6 * s, cy, cx - 0.3 * s, cy, 0.07 * s), dark)
        put(c, capsule(cx - 0.45 * s, cy - 0.15 * s, cx - 0.45 * s, cy + 0.15 * s, 0.07 * s), dark)
        put(c, circle(cx + 0.4 * s, cy - 0.1 * s, 0.09 * s), dark)
        put(c, circle(cx + 0.6 * s, cy + 0.1 * s, 0.09 * s), dark)
    elif kind == "eye":
        put(c, poly(P([(-0.9, 0), (-0.45, -0.45), (0.45, -0.45), (0.9, 0), (0.45, 0.45), (-0.45, 0.45)])), color)
        put(c, circle(cx, cy, 0.3 * s), dark)
        put(c, circle(cx, cy, 0.12 * s), color)
    elif kind == "lock":
        put(c, ring(cx, cy - 0.3 * s, 0.38 * s, 0.09 * s), color)
        put(c, rbox(cx - 0.6 * s, cy - 0.2 * s, 1.2 * s, 1.0 * s, 0.12 * s), color)
        put(c, circle(cx, cy + 0.25 * s, 0.12 * s), dark)
    elif kind == "person":
        put(c, circle(cx, cy - 0.45 * s, 0.32 * s), color)
        put(c, poly(P([(-0.75, 0.9), (-0.55, 0.1), (0.55, 0.1), (0.75, 0.9)])), color)
    elif kind == "globe":
        put(c, ring(cx, cy, 0.8 * s, 0.08 * s), color)
        put(c, capsule(cx - 0.8 * s, cy, cx + 0.8 * s, cy, 0.06 * s), color)
        put(c, capsule(cx, cy - 0.8 * s, cx, cy + 0.8 * s, 0.06 * s), color)
        put(c, ring(cx, cy, 0.4 * s, 0.06 * s), color, 0.8)
    elif kind == "group":
        for dx, sc in ((-0.5, 0.75), (0.5, 0.75), (0.0, 1.0)):
            put(c, circle(cx + dx * s, cy - 0.35 * s * sc, 0.24 * s * sc), color)
            put(c, poly(P([(dx - 0.45 * sc, 0.8), (dx - 0.32 * sc, 0.05), (dx + 0.32 * sc, 0.05),
                           (dx + 0.45 * sc, 0.8)])), color)
    elif kind == "map":
        put(c, poly(P([(-0.85, -0.6), (-0.3, -0.8), (-0.3, 0.6), (-0.85, 0.8)])), color)
        put(c, poly(P([(-0.3, -0.8), (0.3, -0.6), (0.3, 0.8), (-0.3, 0.6)])), mix(color, dark, 0.3))
        put(c, poly(P([(0.3, -0.6), (0.85, -0.8), (0.85, 0.6), (0.3, 0.8)])), color)
    elif kind == "scroll":
        put(c, rbox(cx - 0.6 * s, cy - 0.7 * s, 1.2 * s, 1.4 * s, 0.08 * s), color)
        for k in range(4):
            yy = cy - 0.4 * s + k * 0.27 * s
            put(c, capsule(cx - 0.38 * s, yy, cx + 0.38 * s, yy, 0.05 * s), dark, 0.7)
    elif kind == "skull":
        put(c, circle(cx, cy - 0.15 * s, 0.65 * s), color)
        put(c, rbox(cx - 0.35 * s, cy + 0.2 * s, 0.7 * s, 0.55 * s, 0.1 * s), color)
        put(c, circle(cx - 0.25 * s, cy - 0.15 * s, 0.15 * s), dark)
        put(c, circle(cx + 0.25 * s, cy - 0.15 * s, 0.15 * s), dark)
    elif kind == "chest":
        put(c, rbox(cx - 0.85 * s, cy - 0.3 * s, 1.7 * s, 1.0 * s, 0.08 * s), color)
        put(c, rbox(cx - 0.85 * s, cy - 0.75 * s, 1.7 * s, 0.5 * s, 0.25 * s), mix(color, (1, 1, 1), 0.2))
        put(c, rbox(cx - 0.14 * s, cy - 0.35 * s, 0.28 * s, 0.36 * s, 0.05 * s), dark)
    elif kind == "flag":
        put(c, capsule(cx - 0.6 * s, cy - 0.9 * s, cx - 0.6 * s, cy + 0.9 * s, 0.08 * s), color)
        put(c, poly(P([(-0.55, -0.85), (0.85, -0.55), (-0.55, 0.15)])), color)
    elif kind == "helm":
        put(c, circle(cx, cy, 0.7 * s), color)
        put(c, poly(P([(-0.7, 0.0), (0.7, 0.0), (0.7, 0.75), (-0.7, 0.75)])), color)
        put(c, rbox(cx - 0.5 * s, cy - 0.05 * s, 1.0 * s, 0.18 * s, 0.05 * s), dark)
        put(c, capsule(cx, cy + 0.1 * s, cx, cy + 0.6 * s, 0.07 * s), dark)
    elif kind == "diamond":
        put(c, poly(P([(-0.8, -0.25), (-0.4, -0.7), (0.4, -0.7), (0.8, -0.25), (0, 0.85)])), color)
        put(c, poly(P([(-0.4, -0.25), (0.4, -0.25), (0, 0.65)])), mix(color, (1, 1, 1), 0.45), 0.8)
    elif kind == "home":
        put(c, poly(P([(-0.85, -0.05), (0, -0.85), (0.85, -0.05)])), color)
        put(c, rbox(cx - 0.6 * s, cy - 0.1 * s, 1.2 * s, 0.9 * s, 0.05 * s), color)
        put(c, rbox(cx - 0.16 * s, cy + 0.3 * s, 0.32 * s, 0.5 * s, 0.04 * s), dark)


# ---------------------------------------------------------------- roster atlas

ROSTER = [  # slot, top colour, bottom colour, emblem
    ("human", "4c8fe6", "15233d", "crown"),
    ("dwarf", "c98a3c", "2d1a0c", "hammer"),
    ("elf", "4aa365", "0f2a1b", "leaf"),
    ("orc", "db4e3f", "2a0d0a", "axe"),
    ("devil", "9b3fd6", "1e0a2c", "horns"),
    ("aegis_marshal", "d8b45a", "2b2110", "shield"),
    ("trailblazer", "3fc6d8", "0b2530", "bolt"),
    ("random", "7d7f8a", "18191d", "question"),
]


def roster_atlas():
    cw, ch = 384, 512
    c = Canvas(cw * 4, ch * 2, (0, 0, 0))
    for k, (slot, top, bottom, emblem) in enumerate(ROSTER):
        x0, y0 = (k % 4) * cw, (k // 4) * ch
        t, b = hexrgb(top), hexrgb(bottom)
        cx, cy = x0 + cw / 2.0, y0 + ch * 0.42

        def bg(px, py, t=t, b=b, cx=cx, cy=cy, x0=x0, y0=y0):
            v = clamp01((py - y0) / ch)
            base = mix(mix(t, (1, 1, 1), 0.08), b, v ** 0.8)
            glow = math.exp(-((px - cx) ** 2 + (py - cy) ** 2) / (2 * 120.0 ** 2))
            edge = min(px - x0, x0 + cw - px, py - y0, y0 + ch - py)
            dark = 1.0 - 0.5 * clamp01(1.0 - edge / 60.0)
            return tuple(clamp01((base[i] + glow * 0.35 * t[i]) * dark) for i in range(3))
        put(c, rbox(x0, y0, cw, ch, 0), bg)
        # Light rays behind the emblem.
        for r in range(9):
            a = -math.pi / 2 + (r - 4) * 0.26
            put(c, poly([(cx, cy), (cx + math.cos(a - 0.05) * 300, cy + math.sin(a - 0.05) * 300),
                         (cx + math.cos(a + 0.05) * 300, cy + math.sin(a + 0.05) * 300)]), mix(t, (1, 1, 1), 0.5), 0.07)
        # The standard: a pointed banner with a brass rim, the emblem on it.
        put(c, poly([(cx - 112, y0 + 64), (cx + 112, y0 + 64), (cx + 112, y0 + 330), (cx, y0 + 400),
                     (cx - 112, y0 + 330)]), mix(b, (0, 0, 0), 0.35), 0.92)
        put(c, poly([(cx - 100, y0 + 76), (cx + 100, y0 + 76), (cx + 100, y0 + 322), (cx, y0 + 385),
                     (cx - 100, y0 + 322)]), lambda px, py, t=t, b=b, y0=y0: mix(t, b, clamp01((py - y0 - 76) / 330)))
        put(c, capsule(cx - 124, y0 + 62, cx + 124, y0 + 62, 7), mix(GOLD, BRASS, 0.35))
        put(c, circle(cx - 124, y0 + 62, 11), GOLD)
        put(c, circle(cx + 124, y0 + 62, 11), GOLD)
        put(c, circle(cx, y0 + 215, 78), mix(b, (0, 0, 0), 0.4), 0.85)
        put(c, ring(cx, y0 + 215, 78, 4), GOLD)
        icon(c, emblem, cx, y0 + 215, 50, mix(GOLD, (1, 1, 1), 0.15), mix(b, (0, 0, 0), 0.4))
        # A plinth and the frame.
        put(c, rbox(x0 + 40, y0 + 430, cw - 80, 44, 10), mix(b, (0, 0, 0), 0.45), 0.9)
        put(c, rbox_ring(x0 + 40, y0 + 430, cw - 80, 44, 10, 1.5), BRASS)
        for i in range(5):
            put(c, circle(x0 + 92 + i * 50, y0 + 452, 5), mix(t, GOLD, 0.5))
        put(c, rbox_ring(x0 + 6, y0 + 6, cw - 12, ch - 12, 16, 2.5), mix(GOLD, BRASS, 0.5))
    return c


# ---------------------------------------------------------------- system atlas

SYSTEM = ["gear", "monitor", "pad", "eye", "lock", "person", "globe", "swords", "group", "map", "scroll", "skull"]
SYSTEM_TINT = ["8aa0b8", "6fa7d8", "9d8ad8", "d8c36f", "7fc48a", "d89a6f", "5fb3d8", "d86f6f", "c48ad8",
               "8ad8b0", "d8b46f", "b0b0b0"]


def emblem_atlas(kinds, tints, inset, radius, rim_w, rim, bg_dark, disc_dark, disc_alpha, disc_r, ring_w,
                 ring_gold, ring_alpha, icon_s, icon_light):
    """A 4 x 3 atlas of 362-pixel cells, each an emblem on a framed, tinted plate."""
    s = 362
    c = Canvas(s * 4, s * 3, (0, 0, 0))
    for k, kind in enumerate(kinds):
        x0, y0 = (k % 4) * s, (k // 4) * s
        t = hexrgb(tints[k])
        cx, cy = x0 + s / 2.0, y0 + s / 2.0

        def bg(px, py, t=t, cx=cx, cy=cy):
            d = math.hypot(px - cx, py - cy) / (s * 0.7)
            v = clamp01(1.0 - d)
            return mix((0.05, 0.05, 0.06), mix(t, (0, 0, 0), bg_dark), v)
        put(c, rbox(x0, y0, s, s, 0), (0.02, 0.02, 0.025))
        put(c, rbox(x0 + inset, y0 + inset, s - 2 * inset, s - 2 * inset, radius), bg)
        put(c, rbox_ring(x0 + inset, y0 + inset, s - 2 * inset, s - 2 * inset, radius, rim_w), rim(t))
        put(c, circle(cx, cy, disc_r), mix(t, (0, 0, 0), disc_dark), disc_alpha)
        put(c, ring(cx, cy, disc_r, ring_w), mix(t, GOLD, ring_gold), ring_alpha)
        icon(c, kind, cx, cy, icon_s, mix(t, (1, 1, 1), icon_light), (0.05, 0.05, 0.06))
    return c


def system_atlas():
    return emblem_atlas(SYSTEM, SYSTEM_TINT, 14, 40, 4, lambda t: mix(GOLD, BRASS, 0.55), 0.55, 0.45, 0.7, 112, 3,
                        0.4, 0.9, 78, 0.35)


VELKANE = ("scroll", "swords", "group", "crown", "map", "chest", "diamond", "chest",
           "shield", "shield", "shield", "lock")
VELKANE_TINT = ("c9a14a", "b84a3a", "4a7ab8", "8a5ac0", "5a9a5a", "e0b040", "49b8d8", "c070c0",
                "3f6fd0", "3fa050", "c83c3c", "6a6a72")


def velkane_atlas():
    return emblem_atlas(VELKANE, VELKANE_TINT, 18, 60, 5, lambda t: mix(GOLD, t, 0.35), 0.5, 0.4, 0.75, 118, 4,
                        0.5, 0.95, 80, 0.45)


# ---------------------------------------------------------------- backdrop

def backdrop():
    w, h = 1280, 720
    c = Canvas(w, h, (0, 0, 0))
    sky_top, sky_mid, horizon = hexrgb("0b1224"), hexrgb("2a2440"), hexrgb("c86a32")

    def ridge(x, base, amp, f1, f2, f3, ph):
        return base - amp * (0.55 * math.sin(x * f1 + ph) + 0.3 * math.sin(x * f2 + 2 * ph) +
                             0.15 * math.sin(x * f3 + 3 * ph))
    far = [ridge(x, 430, 60, 0.006, 0.017, 0.043, 1.3) for x in range(w)]
    mid = [ridge(x, 520, 55, 0.009, 0.023, 0.061, 2.1) for x in range(w)]
    near = [ridge(x, 640, 40, 0.004, 0.031, 0.07, 0.4) for x in range(w)]
    for y in range(h):
        for x in range(w):
            if y >= near[x]:
                col = mix(hexrgb("120b08"), hexrgb("060403"), clamp01((y - near[x]) / 120))
            elif y >= mid[x]:
                col = mix(hexrgb("2b1a16"), hexrgb("140d0b"), clamp01((y - mid[x]) / 160))
            elif y >= far[x]:
                col = mix(hexrgb("4a2c2a"), hexrgb("2c1c1e"), clamp01((y - far[x]) / 140))
            else:
                v = y / 460.0
                col = mix(sky_top, sky_mid, clamp01(v * 1.6)) if v < 0.62 else mix(sky_mid, horizon,
                                                                                   clamp01((v - 0.62) / 0.38))
                # The forge's glow low on the horizon.
                g = math.exp(-(((x - 860) / 260.0) ** 2 + ((y - 430) / 90.0) ** 2))
                col = mix(col, hexrgb("ffb36a"), 0.55 * g)
            i = y * w + x
            c.r[i], c.g[i], c.b[i] = col
    # Stars.
    for k in range(140):
        x = P.hash32(k, 3, 11) % w
        y = P.hash32(k, 5, 17) % 300
        put(c, circle(x + 0.5, y + 0.5, 0.6 + (P.hash32(k, 7, 23) % 100) / 120.0), (1, 0.95, 0.85),
            0.25 + (P.hash32(k, 9, 29) % 100) / 200.0)
    # A fortress on the near ridge with lit windows.
    fx = 860
    base = near[fx] + 6
    for dx, tw, th in ((-120, 40, 120), (-60, 70, 170), (20, 50, 210), (80, 64, 140), (150, 36, 100)):
        put(c, rbox(fx + dx, base - th, tw, th + 40, 2), hexrgb("0a0706"))
        for m in range(3):
            put(c, rbox(fx + dx + 4 + m * (tw - 8) / 3.0, base - th - 10, (tw - 8) / 3.0 - 4, 12, 1), hexrgb("0a0706"))
    for k in range(14):
        x = fx - 110 + (P.hash32(k, 1, 5) % 300)
        y = base - 30 - (P.hash32(k, 2, 7) % 150)
        put(c, rbox(x, y, 4, 7, 1), hexrgb("ffb35a"), 0.85)
    return c


# ---------------------------------------------------------------- home chrome

def chrome():
    c = Canvas(1280, 720)
    dark_top, dark_bottom = hexrgb("24211d"), hexrgb("0f0e0c")
    # Profile card with the crest slot.
    plate(c, 21, 12, 363, 106, 14, dark_top, dark_bottom)
    put(c, poly([(30, 24), (90, 24), (90, 82), (60, 110), (30, 82)]), mix(GOLD, BRASS, 0.45))
    put(c, poly([(35, 29), (85, 29), (85, 80), (60, 103), (35, 80)]), hexrgb("2c3f6a"))
    put(c, poly([(42, 44), (60, 80), (78, 44), (70, 44), (60, 64), (50, 44)]), GOLD)
    put(c, rbox(110, 60, 262, 26, 13), (0, 0, 0), 0.45)
    # Title banner: a hanging standard with the game's name.
    put(c, capsule(424, 36, 856, 36, 6), mix(GOLD, BRASS, 0.4))
    put(c, circle(424, 36, 10), GOLD)
    put(c, circle(856, 36, 10), GOLD)
    put(c, poly([(440, 40), (840, 40), (840, 210), (640, 250), (440, 210)]), (0, 0, 0), 0.35)
    put(c, poly([(436, 36), (844, 36), (844, 204), (640, 244), (436, 204)]),
        lambda px, py: mix(hexrgb("7a1f1a"), hexrgb("3a0d0c"), clamp01((py - 36) / 210)))
    put(c, poly([(448, 48), (832, 48), (832, 196), (640, 232), (448, 196)]), (0, 0, 0), 0.18)
    text_centered(c, "QUORV", 640, 70, 34, GOLD, outline=hexrgb("2a0c08"))
    text_centered(c, "VELKANE", 640, 118, 50, GOLD, outline=hexrgb("2a0c08"), weight=0.6)
    text_centered(c, "BATTLE * QUORV * BECOME LEGEND", 640, 190, 10, hexrgb("f0d9a8"), weight=0.5)
    # Wallet and the settings gear.
    plate(c, 1034, 30, 216, 54, 27, dark_top, dark_bottom, alpha=0.94)
    icon(c, "diamond", 1060, 57, 16, hexrgb("62d6ff"))
    put(c, circle(1223, 57, 22), hexrgb("2a2622"))
    put(c, ring(1223, 57, 22, 1.6), BRASS)
    icon(c, "gear", 1223, 57, 14, hexrgb("d9cfb8"))
    # Daily supply.
    plate(c, 53, 442, 318, 133, 16, hexrgb("1f2a1c"), hexrgb("0d120c"), rim=hexrgb("7a9a4a"))
    icon(c, "chest", 100, 488, 30, mix(GOLD, BRASS, 0.2))
    # The card's title and destination are the menu's texts, drawn over the frame.
    put(c, rbox(213, 520, 145, 38, 19), (0, 0, 0), 0.55)
    put(c, rbox_ring(213, 520, 145, 38, 19, 1.2), hexrgb("7a9a4a"))
    # Play online: the main action in gold.
    plate(c, 383, 442, 514, 133, 18, hexrgb("f2c14e"), hexrgb("a8661c"), rim=hexrgb("fff0b8"))
    icon(c, "flag", 440, 508, 34, hexrgb("3a1d06"), hexrgb("f2c14e"))
    text_centered(c, "PLAY ONLINE", 672, 474, 34, hexrgb("fff8e6"), outline=hexrgb("5a2d06"), weight=0.6)
    text_centered(c, "UP TO 12 PLAYERS", 672, 530, 12, hexrgb("4a2404"), weight=0.55)
    # Practice: steel.
    plate(c, 909, 442, 318, 133, 16, hexrgb("2d3440"), hexrgb("11151b"), rim=hexrgb("8a97a8"))
    icon(c, "helm", 958, 484, 26, STEEL)
    # PRACTICE and its line are the menu's texts, drawn inside the rim.
    # The navigation rail and its four tiles.
    plate(c, 124, 600, 1032, 108, 18, hexrgb("1c1a17"), hexrgb("0b0a09"), alpha=0.92)
    x0 = 124 + (1032 - (4 * 200 + 3 * 8)) / 2.0
    for k, (label, kind) in enumerate((("HOME", "home"), ("VELKANE", "chest"), ("ROSTER", "flag"),
                                       ("ACCOUNT", "person"))):
        x = x0 + k * 208
        current = k == 0
        put(c, rbox(x + 6, 606, 188, 96, 12), hexrgb("3a2f1c") if current else hexrgb("25221e"), 0.9)
        put(c, rbox_ring(x + 6, 606, 188, 96, 12, 1.4), GOLD if current else BRASS, 0.9)
        icon(c, kind, x + 100, 640, 17, GOLD if current else hexrgb("d9cfb8"), hexrgb("25221e"))
        text_centered(c, label, x + 100, 668, 14, GOLD if current else hexrgb("efe6d2"), outline=INK)
    return c


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-3], file=sys.stderr)
        return 2
    out = os.path.join(argv[1], "assets", "ui", "icons", "generated")
    os.makedirs(out, exist_ok=True)
    for name, make, channels in (("roster_art_v1.png", roster_atlas, 3),
                                 ("system_menu_art_v1.png", system_atlas, 3),
                                 ("velkane_menu_art_v1.png", velkane_atlas, 3),
                                 ("menu_backdrop_v1.png", backdrop, 3),
                                 ("home_forge_command_chrome_v1.png", chrome, 4)):
        c = make()
        P.write_png(os.path.join(out, name), c.w, c.h, c.rows(channels), channels)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
