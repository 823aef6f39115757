"""Builds the shared concept props and the dirt clearing.

usage: blender -b --factory-startup -t 1 --python-exit-code 1 --python props.py -- OUT_ROOT

Surfaces that the scene regrades carry the painterly material names
("forest_deep", "forest_light", "aged_timber", "timber_highlight", "dark_stone",
"stone_edge"); the clearing's ground is the mesh "OrganicDirtSurface".
"""
import math
import os
import sys

from mathutils import Matrix, Vector

# No __pycache__ folders in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import qvblend as Q  # noqa: E402
from pngout import hash32  # noqa: E402


def painterly():
    M = Q.material
    return dict(deep=M("forest_deep", (0.13, 0.3, 0.14), 0.88), light=M("forest_light", (0.3, 0.52, 0.2), 0.88),
                timber=M("aged_timber", (0.4, 0.27, 0.15), 0.89), hi=M("timber_highlight", (0.62, 0.46, 0.28), 0.89),
                stone=M("dark_stone", (0.36, 0.37, 0.4), 0.94), edge=M("stone_edge", (0.58, 0.57, 0.52), 0.94))


def rock(b, mat, center, radius, seed, squash=0.7, segments=8, rings=5):
    """A sphere with every vertex pushed in or out by a fixed hash: a boulder."""
    start = len(b.verts)
    b.sphere(radius, mat, center=(0, 0, 0), segments=segments, rings=rings, scale=(1.0, 0.9, squash))
    turn = Matrix.Rotation(hash32(seed, 9, 3) * 6.28, 4, "Z")
    for i in range(start, len(b.verts)):
        v = Vector(b.verts[i])
        k = 0.78 + 0.44 * hash32(i - start, seed, 5)
        v = turn @ (v * k)
        b.verts[i] = (v.x + center[0], v.y + center[1], max(-0.05, v.z + center[2]))


def conifer(b, m, height, tiers, slim, shade):
    b.cylinder(0.16, 0.1, height * 0.35, m["timber"], segments=6)
    for t in range(tiers):
        z0 = height * (0.22 + 0.19 * t)
        r = (1.5 - 0.32 * t) * slim
        mat = m["deep"] if (t + shade) % 2 == 0 else m["light"]
        b.cylinder(r, 0.0, height * 0.42, mat, xf=Matrix.Translation((0, 0, z0)), segments=9, phase=0.3 * t)


def broadleaf(b, m):
    b.cylinder(0.2, 0.13, 2.4, m["timber"], segments=7)
    for k, (dx, dy, dz, tilt) in enumerate(((0.5, 0.1, 1.7, 0.6), (-0.45, 0.2, 1.9, -0.6), (0.05, -0.5, 2.0, 0.5))):
        b.limb((0, 0, dz - 0.4), (dx * 1.6, dy * 1.6, dz + 0.7), 0.09, 0.05, m["timber"], segments=5)
    crowns = ((0, 0, 3.4, 1.5), (1.0, 0.3, 3.0, 1.05), (-0.9, 0.4, 3.1, 1.1), (0.2, -0.9, 3.1, 1.0),
              (0.1, 0.5, 4.1, 1.0))
    for k, (x, y, z, r) in enumerate(crowns):
        rock(b, m["light"] if k % 2 == 0 else m["deep"], (x, y, z), r, 40 + k, squash=0.8, segments=9, rings=6)


def rock_cluster(b, m, variant):
    layouts = {
        "a": ((0, 0, 0.35, 0.75), (0.8, 0.3, 0.22, 0.45), (-0.55, 0.45, 0.2, 0.38)),
        "b": ((0, 0, 0.5, 1.0), (-0.9, -0.2, 0.3, 0.6), (0.7, 0.6, 0.25, 0.5), (0.2, -0.8, 0.18, 0.35)),
        "c": ((0, 0, 0.6, 0.85), (0.55, 0.1, 0.8, 0.55), (-0.7, 0.3, 0.28, 0.5), (0.1, 0.9, 0.2, 0.4),
              (-0.3, -0.8, 0.16, 0.3)),
    }[variant]
    for k, (x, y, z, r) in enumerate(layouts):
        rock(b, m["stone"] if k % 2 == 0 else m["edge"], (x, y, z * 0.8), r, ord(variant) * 10 + k,
             squash=0.75 if variant != "c" else 1.1)


def timber_pile(b, m):
    for row, count in enumerate((4, 3, 2)):
        for k in range(count):
            x = (k - (count - 1) / 2) * 0.42
            z = 0.2 + row * 0.36
            xf = Matrix.Translation((x, -1.1, z)) @ Matrix.Rotation(-math.pi / 2, 4, "X")
            b.cylinder(0.19, 0.19, 2.2, m["timber"], xf=xf, segments=7, caps=False)
            for end in (-1.1, 1.1):
                b.cylinder(0.17, 0.17, 0.02, m["hi"], xf=Matrix.Translation((x, end - 0.01, z)) @
                           Matrix.Rotation(-math.pi / 2, 4, "X"), segments=7)
    for x in (-1.0, 1.0):
        b.box((0.12, 0.12, 1.2), m["timber"], center=(x, 0, 0.6))


def ore_pile(b, m, ore):
    rock(b, m["stone"], (0, 0, 0.25), 0.9, 71, squash=0.55)
    rock(b, m["edge"], (0.7, 0.4, 0.15), 0.5, 72, squash=0.6)
    for k in range(7):
        a = k * 0.9
        r = 0.25 + 0.35 * hash32(k, 1, 77)
        xf = Matrix.Translation((math.cos(a) * r, math.sin(a) * r, 0.35)) @ \
            Matrix.Rotation(0.4 * math.cos(a), 4, "X") @ Matrix.Rotation(0.4 * math.sin(a), 4, "Y")
        b.cylinder(0.1, 0.0, 0.45 + 0.25 * hash32(k, 2, 77), ore, xf=xf, segments=5)
    b.box((0.5, 0.9, 0.35), m["timber"], center=(-0.9, 0.2, 0.175))


def barrel(b, m, iron):
    b.cylinder(0.32, 0.38, 0.45, m["timber"], segments=10)
    b.cylinder(0.38, 0.32, 0.45, m["timber"], xf=Matrix.Translation((0, 0, 0.45)), segments=10)
    for z in (0.1, 0.45, 0.8):
        b.cylinder(0.39 if z == 0.45 else 0.35, 0.39 if z == 0.45 else 0.35, 0.05, iron,
                   xf=Matrix.Translation((0, 0, z - 0.025)), segments=10, caps=False)
    b.cylinder(0.3, 0.3, 0.01, m["hi"], xf=Matrix.Translation((0, 0, 0.9)), segments=10)


def crate(b, m):
    b.box((0.8, 0.8, 0.8), m["timber"], center=(0, 0, 0.4))
    for sx in (-1, 1):
        for sy in (-1, 1):
            b.box((0.1, 0.1, 0.82), m["hi"], center=(sx * 0.38, sy * 0.38, 0.41))
    for face in range(4):
        xf = Matrix.Rotation(face * math.pi / 2, 4, "Z") @ Matrix.Translation((0, -0.41, 0.4)) @ \
            Matrix.Rotation(0.78, 4, "Y")
        b.box((1.0, 0.04, 0.09), m["hi"], xf=xf)


def lantern(b, m, iron, glow):
    b.box((0.14, 0.14, 1.8), m["timber"], center=(0, 0, 0.9))
    b.box((0.55, 0.1, 0.1), m["timber"], center=(0.22, 0, 1.75))
    b.box((0.04, 0.04, 0.2), iron, center=(0.44, 0, 1.6))
    b.box((0.24, 0.24, 0.3), glow, center=(0.44, 0, 1.38))
    b.cylinder(0.2, 0.0, 0.14, iron, xf=Matrix.Translation((0.44, 0, 1.53)), segments=4, phase=math.pi / 4)
    b.box((0.28, 0.28, 0.04), iron, center=(0.44, 0, 1.22))
    rock(b, m["stone"], (0, 0, 0.05), 0.3, 90, squash=0.5)


def clearing(m):
    """A flat dirt disc with a ragged edge and a ring of edge stones; the clearing
    shader blends it into the meadow beyond its radius."""
    dirt = Q.material("organic_dirt", (0.44, 0.33, 0.2), 0.97)
    b = Q.Builder()
    segments, rings, radius = 48, 6, 11.2
    verts = [(0.0, 0.0, 0.0)]
    for j in range(1, rings + 1):
        for i in range(segments):
            a = 2 * math.pi * i / segments
            ragged = 1.0 if j < rings else 0.94 + 0.1 * hash32(i, 3, 11)
            r = radius * j / rings * ragged
            verts.append((math.cos(a) * r, math.sin(a) * r, -0.02 * (j / rings) ** 2))
    faces = [(0, 1 + i, 1 + (i + 1) % segments) for i in range(segments)]
    for j in range(rings - 1):
        r0 = 1 + j * segments
        r1 = r0 + segments
        faces += [(r0 + i, r1 + i, r1 + (i + 1) % segments, r0 + (i + 1) % segments) for i in range(segments)]
    b.add(verts, faces, dirt)
    b.build("OrganicDirtSurface", smooth=True)
    e = Q.Builder()
    for k in range(14):
        a = 2 * math.pi * k / 14 + 0.2 * hash32(k, 1, 13)
        r = 8.6 + 0.6 * hash32(k, 2, 13)
        rock(e, m["edge"] if k % 2 else m["stone"], (math.cos(a) * r, math.sin(a) * r, 0.05),
             0.25 + 0.2 * hash32(k, 4, 13), 300 + k, squash=0.5, segments=6, rings=4)
    e.build("OrganicClearingEdgeStones")


def main():
    out_root = os.path.abspath(Q.args_after_dashes()[0])
    shared = os.path.join(out_root, "assets", "map_creator", "kvx_2026_concept_v1", "shared")
    makers = {
        "conifer_tree_a": lambda b, m: conifer(b, m, 5.4, 4, 1.0, 0),
        "conifer_tree_b": lambda b, m: conifer(b, m, 6.6, 5, 0.78, 1),
        "broadleaf_tree": broadleaf,
        "rock_cluster_a": lambda b, m: rock_cluster(b, m, "a"),
        "rock_cluster_b": lambda b, m: rock_cluster(b, m, "b"),
        "rock_cluster_c": lambda b, m: rock_cluster(b, m, "c"),
        "timber_pile": timber_pile,
        "ore_pile": lambda b, m: ore_pile(b, m, Q.material("ore_vein", (0.3, 0.55, 0.75), 0.35, 0.4,
                                                           emission=(0.2, 0.5, 0.8, 0.5))),
        "barrel_prop": lambda b, m: barrel(b, m, Q.material("iron_band", (0.3, 0.3, 0.32), 0.45, 0.9)),
        "crate_prop": crate,
        "lantern_prop": lambda b, m: lantern(b, m, Q.material("iron_band", (0.3, 0.3, 0.32), 0.45, 0.9),
                                             Q.material("lantern_glow", (1.0, 0.8, 0.4), 0.4,
                                                        emission=(1.0, 0.75, 0.35, 2.5))),
    }
    for asset in sorted(makers):
        Q.reset_scene()
        m = painterly()
        b = Q.Builder()
        makers[asset](b, m)
        b.build("".join(part.capitalize() for part in asset.split("_")))
        Q.export_glb(os.path.join(shared, asset + ".glb"))
    Q.reset_scene()
    clearing(painterly())
    Q.export_glb(os.path.join(shared, "dirt_clearing.glb"))


main()
