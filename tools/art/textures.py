#!/usr/bin/env python3
"""Generates every packaged terrain, material and cloth texture as tileable PNGs.

usage: textures.py OUT_ROOT   (writes OUT_ROOT/assets/...)

Each surface family is one height field (noise, cells, grain) from which the
albedo, normal, roughness, height and ambient-occlusion maps are derived, so the
maps of one family always agree with each other.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngout as P  # noqa: E402

SIZE = 256


def grass(n, seed):
    base = P.fbm(n, 6, 5, seed)
    blades = P.fbm(n, 32, 3, seed + 7)
    clumps = P.fbm(n, 3, 3, seed + 13)
    h = P.Field(n, [0.55 * b + 0.45 * (bl ** 2) for b, bl in zip(base.v, blades.v)]).normalized()
    stops = [(0.0, (0.16, 0.27, 0.09)), (0.45, (0.29, 0.45, 0.14)), (0.8, (0.45, 0.58, 0.2)),
             (1.0, (0.62, 0.66, 0.3))]

    def albedo(x, y):
        i = y * n + x
        c = P.ramp(stops, h.v[i])
        dry = max(0.0, clumps.v[i] - 0.62) * 1.6
        return P.mix3(c, (0.58, 0.55, 0.3), dry)

    return h, albedo, lambda a: 0.78 + 0.2 * (1.0 - a), 3.2


def dirt(n, seed):
    base = P.fbm(n, 5, 5, seed)
    dist, ident = P.cells(n, 110, seed + 3)
    pebble = [max(0.0, 1.0 - d * 3.2) ** 0.6 if P.hash32(k, 5, seed) > 0.45 else 0.0
              for d, k in zip(dist.v, ident)]
    h = P.Field(n, [0.6 * b + 0.4 * p for b, p in zip(base.v, pebble)]).normalized()
    stops = [(0.0, (0.24, 0.17, 0.1)), (0.5, (0.42, 0.31, 0.19)), (1.0, (0.6, 0.5, 0.36))]

    def albedo(x, y):
        i = y * n + x
        c = P.ramp(stops, base.v[i])
        if pebble[i] > 0.05:
            tone = 0.45 + 0.25 * P.hash32(ident[i], 9, seed)
            c = P.mix3(c, (tone, tone * 0.95, tone * 0.88), min(1.0, pebble[i] * 1.5))
        return c

    return h, albedo, lambda a: 0.9 + 0.08 * (1.0 - a), 4.0


def rock(n, seed, tint):
    base = P.fbm(n, 4, 6, seed)
    dist, ident = P.cells(n, 26, seed + 5)
    strata = P.fbm(n, 8, 3, seed + 11)
    h = []
    for y in range(n):
        for x in range(n):
            i = y * n + x
            layer = 0.5 + 0.5 * math.sin((y / n) * 2.0 * math.pi * 6.0 + strata.v[i] * 5.0)
            crack = min(1.0, dist.v[i] * 4.0)
            h.append(0.5 * base.v[i] + 0.25 * layer + 0.25 * crack)
    h = P.Field(n, h).normalized()
    stops = [(0.0, (0.16, 0.15, 0.14)), (0.45, (0.4, 0.38, 0.35)), (1.0, (0.66, 0.63, 0.58))]

    def albedo(x, y):
        i = y * n + x
        c = P.ramp(stops, h.v[i])
        shade = 0.9 + 0.2 * P.hash32(ident[i], 3, seed)
        return (c[0] * shade * tint[0], c[1] * shade * tint[1], c[2] * shade * tint[2])

    return h, albedo, lambda a: 0.86 + 0.12 * (1.0 - a), 5.0


def moss(n, seed):
    base = P.fbm(n, 10, 5, seed)
    fine = P.fbm(n, 48, 2, seed + 2)
    h = P.Field(n, [0.7 * b + 0.3 * f for b, f in zip(base.v, fine.v)]).normalized()
    stops = [(0.0, (0.12, 0.2, 0.07)), (0.6, (0.26, 0.38, 0.12)), (1.0, (0.44, 0.52, 0.2))]
    return h, lambda x, y: P.ramp(stops, h.v[y * n + x]), lambda a: 0.93, 2.5


def foliage(n, seed):
    dist, ident = P.cells(n, 70, seed)
    base = P.fbm(n, 8, 4, seed + 1)
    h = P.Field(n, [max(0.0, 1.0 - d * 2.4) * 0.7 + 0.3 * b for d, b in zip(dist.v, base.v)]).normalized()
    dark = (0.1, 0.24, 0.1)
    light = (0.36, 0.55, 0.22)

    def albedo(x, y):
        i = y * n + x
        c = P.mix3(dark, light, h.v[i])
        hue = P.hash32(ident[i], 1, seed)
        return (c[0] * (0.85 + 0.3 * hue), c[1], c[2] * (1.1 - 0.3 * hue))

    return h, albedo, lambda a: 0.85, 3.0


def timber(n, seed):
    warp = P.fbm(n, 4, 4, seed)
    knots, ident = P.cells(n, 9, seed + 4)
    h = []
    col = []
    for y in range(n):
        plank = (y * 4) // n
        seam = (y * 4) % n
        for x in range(n):
            i = y * n + x
            grain = 0.5 + 0.5 * math.sin((y + warp.v[i] * 18.0 + plank * 7.0) * 0.9)
            knot = max(0.0, 1.0 - knots.v[i] * 9.0)
            edge = 0.0 if 2 < seam < n - 2 else 1.0
            h.append(0.65 * grain + 0.35 * (1.0 - knot) - 0.6 * edge)
            col.append((grain, knot, edge, plank))
    h = P.Field(n, h).normalized()

    def albedo(x, y):
        grain, knot, edge, plank = col[y * n + x]
        base = 0.8 + 0.2 * P.hash32(plank, 2, seed)
        c = P.mix3((0.3, 0.19, 0.1), (0.52, 0.36, 0.21), grain)
        c = P.mix3(c, (0.2, 0.12, 0.07), knot)
        c = P.mix3(c, (0.08, 0.05, 0.03), edge)
        return (c[0] * base, c[1] * base, c[2] * base)

    return h, albedo, lambda a: 0.84 + 0.1 * (1.0 - a), 1.6


def cobble(n, seed):
    dist, ident = P.cells(n, 42, seed)
    base = P.fbm(n, 12, 3, seed + 6)
    h = P.Field(n, [min(1.0, d * 1.8) ** 0.5 * 0.8 + 0.2 * b for d, b in zip(dist.v, base.v)])
    # Mortar lines are where the distance to the nearest point nearly equals the
    # next: approximated by the dark valleys of the inverted field.
    h = P.Field(n, [1.0 - a for a in h.v]).normalized()

    def albedo(x, y):
        i = y * n + x
        tone = 0.4 + 0.22 * P.hash32(ident[i], 8, seed)
        c = (tone * 0.92, tone * 0.95, tone)
        return P.mix3((0.12, 0.12, 0.13), c, min(1.0, h.v[i] * 1.6))

    return h, albedo, lambda a: 0.9, 4.5


def cloth(n, seed):
    """Woven cloth in light neutral tones; the team-accent shader tints it."""
    base = P.fbm(n, 6, 3, seed)
    h = []
    for y in range(n):
        for x in range(n):
            warp = 0.5 + 0.5 * math.sin(x * math.pi / 2.0)
            weft = 0.5 + 0.5 * math.sin(y * math.pi / 2.0)
            over = ((x // 4) + (y // 4)) % 2
            h.append(0.6 * (warp if over else weft) + 0.4 * base.v[y * n + x])
    h = P.Field(n, h).normalized()

    def albedo(x, y):
        a = h.v[y * n + x]
        trim = 1.0 if (y % 64) < 6 else 0.0
        c = P.mix3((0.52, 0.48, 0.46), (0.8, 0.76, 0.72), a)
        return P.mix3(c, (0.25, 0.2, 0.18), trim)

    return h, albedo, lambda a: 0.88, 2.0


def write_family(folder, stem, family, seed, maps, n=SIZE, names=None):
    h, albedo, rough, strength = family(n, seed)
    names = names or {}
    os.makedirs(folder, exist_ok=True)
    for m in maps:
        path = os.path.join(folder, names.get(m, "%s_%s.png" % (stem, m)))
        if m == "albedo":
            P.write_png(path, n, n, P.rgb_rows(n, albedo), 3)
        elif m == "normal":
            P.write_png(path, n, n, P.normal_rows(h, strength), 3)
        elif m == "roughness":
            P.write_png(path, n, n, P.gray_rows(h, rough), 1)
        elif m == "height":
            P.write_png(path, n, n, P.gray_rows(h), 1)
        elif m == "ao":
            P.write_png(path, n, n, P.gray_rows(P.ao_field(h)), 1)


ALL_MAPS = ("albedo", "normal", "roughness", "height", "ao")


def main(out_root):
    assets = os.path.join(out_root, "assets")
    arena = os.path.join(assets, "map_creator", "authored_arena_v2", "materials")
    write_family(arena, "grass", grass, 11, ALL_MAPS)
    write_family(arena, "dirt", dirt, 23, ALL_MAPS)
    write_family(arena, "cliff", lambda n, s: rock(n, s, (1.0, 0.97, 0.92)), 37, ALL_MAPS)
    write_family(arena, "moss", moss, 41, ALL_MAPS)

    terrain = os.path.join(assets, "original", "terrain")
    write_family(terrain, "", grass, 53, ("albedo", "normal"),
                 names={"albedo": "meadow_grass_ai_v2.png", "normal": "meadow_grass_ai_v2_normal.png"})
    write_family(terrain, "", dirt, 59, ("albedo",), names={"albedo": "packed_earth_ai_v2.png"})
    write_family(terrain, "", lambda n, s: rock(n, s, (1.0, 1.0, 1.0)), 61, ("albedo",),
                 names={"albedo": "cliff_stone_ai_v2.png"})
    write_family(terrain, "", grass, 67, ("albedo",), names={"albedo": "grass_tile_v3.png"})
    write_family(terrain, "", grass, 71, ("albedo",), n=128, names={"albedo": "mobile_grass_tile_v3.png"})
    write_family(terrain, "", dirt, 73, ("albedo",), names={"albedo": "packed_dirt_tile_v3.png"})
    write_family(terrain, "", foliage, 79, ("albedo", "normal"),
                 names={"albedo": "foliage_tile_v3.png", "normal": "foliage_normal_v3.png"})
    write_family(terrain, "", timber, 83, ("albedo", "normal"),
                 names={"albedo": "aged_timber_tile_v3.png", "normal": "aged_timber_normal_v3.png"})
    write_family(terrain, "", cobble, 89, ("albedo", "normal"),
                 names={"albedo": "stone_tile_v3.png", "normal": "stone_normal_v3.png"})

    devil = os.path.join(assets, "factions", "devil", "units", "recruit")
    write_family(devil, "", cloth, 97, ("albedo",), n=128, names={"albedo": "devilteamcolor_cloth.png"})


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: textures.py OUT_ROOT")
    main(os.path.abspath(sys.argv[1]))
