"""Builds the authored 12-plot arena: the continuous terrain grid sampled from the
analytic arena height, cliff outcrops on the plot flanks, worn-path stones and
the reference grass and flowers.

usage: blender -b --factory-startup -t 1 --python-exit-code 1 --python arena.py -- OUT_ROOT HEIGHTS_BIN

HEIGHTS_BIN comes from arena_heightmap: one record (height, grass, dirt, cliff)
per grid point, 0.32 world units apart over the whole 192 x 136 map, centred on
the origin. The terrain keeps exactly one vertex per grid point (smooth shading,
no texture coordinates, per-point colours), so the scene can read it back as a
complete height grid; the colours carry the grass, dirt and cliff weights.
"""
import array
import math
import os
import struct
import sys

import bpy
from mathutils import Matrix

# No __pycache__ folders in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import glbtool  # noqa: E402
import qvblend as Q  # noqa: E402
from pngout import hash32  # noqa: E402

STEP = 0.32
HALF_W, HALF_D = 96.0, 68.0
PLOTS = [(col * 2.0 - HALF_W, row * 2.0 - HALF_D) for row in (12, 34, 56) for col in (12, 36, 60, 84)]


def read_heights(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"QVAH":
        raise RuntimeError("not an arena height file: %s" % path)
    cols, rows = struct.unpack_from("<ii", data, 4)
    values = array.array("f")
    values.frombytes(data[12:])
    if len(values) != cols * rows * 4:
        raise RuntimeError("arena height file is truncated")
    return cols, rows, values


class Grid:
    def __init__(self, cols, rows, values):
        self.cols, self.rows, self.v = cols, rows, values

    def point(self, c, r):
        i = 4 * (r * self.cols + c)
        return self.v[i], self.v[i + 1], self.v[i + 2], self.v[i + 3]

    def sample(self, x, z):
        """Bilinear height and weights at world (x, z)."""
        gx = min(max((x + HALF_W) / STEP, 0.0), self.cols - 1.0)
        gz = min(max((z + HALF_D) / STEP, 0.0), self.rows - 1.0)
        c0, r0 = min(int(gx), self.cols - 2), min(int(gz), self.rows - 2)
        tx, tz = gx - c0, gz - r0
        out = []
        for k in range(4):
            a = self.point(c0, r0)[k] * (1 - tx) + self.point(c0 + 1, r0)[k] * tx
            b = self.point(c0, r0 + 1)[k] * (1 - tx) + self.point(c0 + 1, r0 + 1)[k] * tx
            out.append(a * (1 - tz) + b * tz)
        return out


def terrain(grid, mat):
    cols, rows = grid.cols, grid.rows
    n = cols * rows
    co = array.array("f", bytes(4 * 3 * n))
    colors = array.array("f", bytes(4 * 4 * n))
    for r in range(rows):
        z = -HALF_D + r * STEP
        for c in range(cols):
            i = r * cols + c
            h, grass, dirt, cliff = grid.point(c, r)
            # Blender is z-up with -y where the world has +z.
            co[3 * i] = -HALF_W + c * STEP
            co[3 * i + 1] = -z
            co[3 * i + 2] = h
            colors[4 * i] = grass
            colors[4 * i + 1] = dirt
            colors[4 * i + 2] = cliff
            colors[4 * i + 3] = 1.0
    quads = (cols - 1) * (rows - 1)
    loops = array.array("i", bytes(4 * 4 * quads))
    q = 0
    for r in range(rows - 1):
        for c in range(cols - 1):
            a = r * cols + c
            # Counter-clockwise seen from above (rows run towards Blender -y).
            loops[4 * q] = a
            loops[4 * q + 1] = a + cols
            loops[4 * q + 2] = a + cols + 1
            loops[4 * q + 3] = a + 1
            q += 1
    mesh = bpy.data.meshes.new("AuthoredArenaV2ContinuousTerrain")
    mesh.vertices.add(n)
    mesh.vertices.foreach_set("co", co)
    mesh.loops.add(4 * quads)
    mesh.loops.foreach_set("vertex_index", loops)
    mesh.polygons.add(quads)
    mesh.polygons.foreach_set("loop_start", array.array("i", range(0, 4 * quads, 4)))
    mesh.polygons.foreach_set("loop_total", array.array("i", [4]) * quads)
    mesh.polygons.foreach_set("use_smooth", array.array("b", [1]) * quads)
    mesh.update()
    mesh.validate(clean_customdata=False)
    attr = mesh.color_attributes.new("SurfaceWeights", "FLOAT_COLOR", "POINT")
    attr.data.foreach_set("color", colors)
    mesh.materials.append(mat)
    obj = bpy.data.objects.new("AuthoredArenaV2ContinuousTerrain", mesh)
    bpy.context.scene.collection.objects.link(obj)
    return obj


def cliff_outcrops(grid, rock_mat, moss_mat):
    """Rock slabs set into each plot's cliff band, away from the four gate ramps."""
    for p, (px, pz) in enumerate(PLOTS):
        b = Q.Builder()
        for k in range(30):
            a = 2 * math.pi * (k + 0.5 * hash32(k, p, 1)) / 30
            # Gates lie along the plot's own axes; keep rocks off them.
            gate = min(abs(math.remainder(a, math.pi / 2)), 1.0)
            if gate < 0.3:
                continue
            r = 15.2 + 2.6 * hash32(k, p, 2)
            x, z = px + math.cos(a) * r, pz + math.sin(a) * r
            h, _, _, cliff = grid.sample(x, z)
            if cliff < 0.25:
                continue
            size = 0.9 + 1.1 * hash32(k, p, 3)
            xf = Matrix.Translation((x, -z, h - 0.35 * size)) @ Matrix.Rotation(-a, 4, "Z") @ \
                Matrix.Rotation(0.25 * (hash32(k, p, 4) - 0.5), 4, "X")
            b.box((size * 0.9, size * 1.6, size * 1.1), rock_mat if k % 3 else moss_mat, xf=xf, taper=0.7)
        b.build("CliffOutcrops_%02d" % p)


def path_stones(grid, stone_mat, pebble_mat):
    b = Q.Builder()
    placed = 0
    for k in range(2600):
        x = -HALF_W + 2 * HALF_W * hash32(k, 1, 21)
        z = -HALF_D + 2 * HALF_D * hash32(k, 2, 21)
        h, _, dirt, cliff = grid.sample(x, z)
        if dirt < 0.6 or cliff > 0.1:
            continue
        big = hash32(k, 3, 21) > 0.8
        size = 0.16 + (0.22 if big else 0.06) * hash32(k, 4, 21)
        b.box((size, size * 0.8, size * 0.5), stone_mat if big else pebble_mat,
              xf=Matrix.Translation((x, -z, h)) @ Matrix.Rotation(hash32(k, 5, 21) * 3.0, 4, "Z"), taper=0.7)
        placed += 1
        if placed >= 500:
            break
    b.build("WornPathDirtStones")


def grass_and_flowers(grid, blade_mat, flower_mats):
    b = Q.Builder()
    placed = 0
    for k in range(12000):
        x = -HALF_W + 2 * HALF_W * hash32(k, 1, 31)
        z = -HALF_D + 2 * HALF_D * hash32(k, 2, 31)
        h, grass, _, _ = grid.sample(x, z)
        if grass < 0.7:
            continue
        turn = hash32(k, 3, 31) * math.pi
        tall = 0.22 + 0.2 * hash32(k, 4, 31)
        base = Matrix.Translation((x, -z, h)) @ Matrix.Rotation(turn, 4, "Z")
        # A tuft: three crossed blades, two-sided.
        for j in range(3):
            xf = base @ Matrix.Rotation(j * math.pi / 3, 4, "Z")
            v = [(-0.09, 0, 0), (0.09, 0, 0), (0.01, 0.02, tall)]
            b.add(v, [(0, 1, 2), (0, 2, 1)], blade_mat, xf=xf)
        if hash32(k, 5, 31) > 0.82:
            fm = flower_mats[int(hash32(k, 6, 31) * len(flower_mats)) % len(flower_mats)]
            b.cylinder(0.05, 0.03, 0.03, fm, xf=base @ Matrix.Translation((0.01, 0, tall + 0.05)), segments=5)
        placed += 1
        if placed >= 1800:
            break
    b.build("ReferenceGrassAndFlowers")


def main():
    args = Q.args_after_dashes()
    out_root, heights = os.path.abspath(args[0]), os.path.abspath(args[1])
    Q.reset_scene()
    grid = Grid(*read_heights(heights))
    M = Q.material
    terrain(grid, M("authored_arena_v2_ground", (0.42, 0.5, 0.28), 0.94))
    cliff_outcrops(grid, M("arena_cliff_rock", (0.45, 0.42, 0.38), 0.95), M("arena_cliff_moss", (0.3, 0.36, 0.2), 0.95))
    path_stones(grid, M("arena_dirtstone", (0.5, 0.45, 0.38), 0.98), M("arena_dirtpebble", (0.55, 0.5, 0.42), 0.98))
    grass_and_flowers(grid, M("arena_grassblade", (0.32, 0.5, 0.18), 0.98),
                      [M("arena_flower_white", (0.92, 0.9, 0.82), 0.9), M("arena_flower_yellow", (0.95, 0.8, 0.25), 0.9),
                       M("arena_flower_violet", (0.6, 0.4, 0.8), 0.9)])
    path = os.path.join(out_root, "assets", "map_creator", "authored_arena_v2", "authored_foundry_arena_v2.glb")
    Q.export_glb(path, colors=True)
    glbtool.quantize_vertex_colors(path)


main()
