"""Builds the garages, low barricades and defence towers of every faction folder in
their healthy, damaged and critical states.

usage: blender -b --factory-startup -t 1 --python-exit-code 1 --python structures.py -- OUT_ROOT

Front faces glTF +Z (Blender -Y). The garage carries the crane and drive-gear
assemblies (the crane swings about its mast, the gear turns about X), the tower
its turret assembly (which aims about its vertical axis); damage removes and
tilts beams and walls, chars the surfaces and piles rubble, but every assembly stays.
"""
import math
import os
import sys

import bpy
from mathutils import Matrix, Vector

# No __pycache__ folders in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import qvblend as Q  # noqa: E402
from pngout import hash32  # noqa: E402

FACTIONS = ("human", "dwarf", "elf", "orc")
STATES = ("healthy", "damaged", "critical")

STYLE = {
    "human": dict(wall=(0.72, 0.68, 0.6), roof=(0.28, 0.34, 0.46), trim=(0.42, 0.28, 0.16), metal=(0.55, 0.57, 0.6),
                  accent=(0.2, 0.38, 0.75), roof_pitch=1.5, spikes=False),
    "dwarf": dict(wall=(0.5, 0.46, 0.42), roof=(0.62, 0.36, 0.18), trim=(0.3, 0.22, 0.16), metal=(0.72, 0.5, 0.24),
                  accent=(0.85, 0.25, 0.1), roof_pitch=0.8, spikes=False),
    "elf": dict(wall=(0.86, 0.84, 0.74), roof=(0.22, 0.48, 0.28), trim=(0.5, 0.36, 0.2), metal=(0.78, 0.8, 0.84),
                accent=(0.3, 0.7, 0.35), roof_pitch=2.1, spikes=False),
    "orc": dict(wall=(0.36, 0.27, 0.19), roof=(0.45, 0.36, 0.24), trim=(0.22, 0.16, 0.1), metal=(0.3, 0.29, 0.28),
                accent=(0.62, 0.72, 0.2), roof_pitch=1.2, spikes=True),
}


def mats(faction, state):
    s = STYLE[faction]
    char = {"healthy": 1.0, "damaged": 0.8, "critical": 0.62}[state]
    tag = "%s%s" % (faction.capitalize(), {"healthy": "", "damaged": "Damaged", "critical": "Critical"}[state])

    def c(rgb):
        return (rgb[0] * char, rgb[1] * char, rgb[2] * char)
    return dict(
        wall=Q.material(tag + "Wall", c(s["wall"]), 0.92),
        roof=Q.material(tag + "Roof", c(s["roof"]), 0.8),
        trim=Q.material(tag + "Timber", c(s["trim"]), 0.88),
        metal=Q.material(tag + "Metal", c(s["metal"]), 0.4, 0.85),
        accent=Q.material(tag + "Banner", s["accent"], 0.8),
        glass=Q.material(tag + "Window", (0.95, 0.78, 0.4), 0.3, emission=(1.0, 0.7, 0.3, 0.6)),
        dark=Q.material(tag + "Shadow", (0.07, 0.06, 0.05), 0.95),
        soot=Q.material("Soot", (0.05, 0.045, 0.04), 0.98),
        ember=Q.material("Embers", (0.9, 0.3, 0.05), 0.6, emission=(1.0, 0.35, 0.05, 3.0)),
        rubble=Q.material(tag + "Rubble", c((s["wall"][0] * 0.8, s["wall"][1] * 0.8, s["wall"][2] * 0.8)), 0.95),
    )


def damage_level(state):
    return {"healthy": 0, "damaged": 1, "critical": 2}[state]


def rubble(b, m, center, radius, count, seed, height=0.35):
    for k in range(count):
        a = hash32(k, 1, seed) * 2 * math.pi
        r = radius * math.sqrt(hash32(k, 2, seed))
        size = 0.18 + 0.35 * hash32(k, 3, seed)
        xf = Matrix.Translation((center[0] + math.cos(a) * r, center[1] + math.sin(a) * r, size * 0.3)) @ \
            Matrix.Rotation(hash32(k, 4, seed) * 3.0, 4, "Z") @ Matrix.Rotation(hash32(k, 5, seed) * 0.8, 4, "X")
        b.box((size, size * 0.8, size * 0.6 * height / 0.35), m["rubble"] if k % 3 else m["soot"], xf=xf)


# ---- garage -----------------------------------------------------------------------

def garage(faction, state):
    m = mats(faction, state)
    s = STYLE[faction]
    dmg = damage_level(state)
    seed = FACTIONS.index(faction) * 10 + dmg
    b = Q.Builder()
    W, D, H = 5.6, 4.6, 2.7
    # Stone base course and walls; the critical state loses most of the east wall.
    b.box((W + 0.3, D + 0.3, 0.35), m["rubble"] if dmg else m["wall"], center=(0, 0, 0.175))
    east_h = H if dmg < 2 else H * 0.45
    b.box((W, 0.35, H), m["wall"], center=(0, D / 2 - 0.175, 0.35 + H / 2))  # back wall
    b.box((0.35, D, H), m["wall"], center=(-W / 2 + 0.175, 0, 0.35 + H / 2))
    b.box((0.35, D, east_h), m["wall"], center=(W / 2 - 0.175, 0, 0.35 + east_h / 2))
    # Front wall with the big garage door opening.
    door_w = 2.6
    side = (W - door_w) / 2
    for sx in (-1, 1):
        b.box((side, 0.35, H), m["wall"], center=(sx * (door_w / 2 + side / 2), -D / 2 + 0.175, 0.35 + H / 2))
    b.box((door_w, 0.35, 0.6), m["wall"], center=(0, -D / 2 + 0.175, 0.35 + H - 0.3))
    b.box((door_w - 0.2, 0.1, H - 0.7), m["dark"], center=(0, -D / 2 + 0.3, 0.35 + (H - 0.6) / 2))
    # Roll-up door: slats, half open when damaged, hanging askew when critical.
    slats = 6 if dmg == 0 else 4 if dmg == 1 else 3
    for k in range(slats):
        z = 0.35 + H - 0.75 - k * 0.3
        tilt = 0.0 if dmg < 2 else 0.18 * (k + 1)
        b.box((door_w - 0.1, 0.08, 0.26), m["metal"], xf=Matrix.Translation((0, -D / 2 - 0.02, z)) @
              Matrix.Rotation(tilt, 4, "Y"))
    # Timber framing on the corners and a beam over the door.
    for sx in (-1, 1):
        for sy in (-1, 1):
            b.box((0.3, 0.3, H + 0.2), m["trim"], center=(sx * W / 2, sy * D / 2, 0.35 + (H + 0.2) / 2))
    b.box((door_w + 0.6, 0.3, 0.25), m["trim"], center=(0, -D / 2 - 0.05, 0.35 + H - 0.62))
    # Windows on the west wall.
    for k in (-1, 1):
        b.box((0.1, 0.7, 0.6), m["glass"] if dmg < 2 else m["dark"], center=(-W / 2 - 0.01, k * 1.1, 0.35 + H * 0.6))
    # Roof: gable along the depth, broken open when damaged.
    roof_z = 0.35 + H
    pitch = s["roof_pitch"]
    if dmg == 0:
        b.prism(W + 0.6, D + 0.6, pitch, m["roof"], center=(0, 0, roof_z))
    elif dmg == 1:
        b.prism(W + 0.6, (D + 0.6) * 0.55, pitch, m["roof"], center=(0, (D + 0.6) * 0.225, roof_z))
        for k in range(4):
            xf = Matrix.Translation((-1.2 + 0.8 * k, -D * 0.25, roof_z + 0.3)) @ \
                Matrix.Rotation(0.35 + 0.2 * hash32(k, 7, seed), 4, "X") @ Matrix.Rotation(0.2 * k - 0.3, 4, "Y")
            b.box((0.18, D * 0.5, 0.1), m["trim"], xf=xf)
        b.box((W * 0.5, D * 0.4, 0.03), m["soot"], center=(0.6, -0.5, 0.37))
    else:
        b.prism(W * 0.45, (D + 0.6) * 0.4, pitch * 0.8, m["roof"],
                xf=Matrix.Translation((-W * 0.28, D * 0.25, roof_z)) @ Matrix.Rotation(-0.12, 4, "Y"))
        for k in range(6):
            xf = Matrix.Translation((-2.0 + 0.75 * k, -0.4 + 0.3 * (k % 2), roof_z - 0.4 - 0.25 * (k % 3))) @ \
                Matrix.Rotation(0.6 + 0.3 * hash32(k, 8, seed), 4, "X") @ Matrix.Rotation(0.5 - 0.2 * k, 4, "Y")
            b.box((0.18, D * 0.55, 0.1), m["soot"] if k % 2 else m["trim"], xf=xf)
        b.box((W * 0.8, D * 0.8, 0.03), m["soot"], center=(0, 0, 0.37))
        for k in range(5):
            b.sphere(0.25 + 0.1 * (k % 2), m["ember"], center=(-1.5 + 0.75 * k, -0.3 + 0.4 * (k % 3 - 1), 0.5),
                     segments=6, rings=4, scale=(1.2, 1.0, 0.5))
    # Chimney.
    chim_h = 1.9 if dmg < 2 else 0.9
    b.box((0.55, 0.55, chim_h), m["wall"], center=(-W * 0.28, D * 0.22, roof_z + chim_h / 2 + 0.2))
    # Team banner over the door.
    b.box((1.0, 0.06, 1.3), m["accent"], center=(0, -D / 2 - 0.22, roof_z + 0.05) if dmg < 2 else (0.3, -D / 2 - 0.4, 0.1),
          taper=1.0)
    if s["spikes"]:
        for k in range(7):
            x = -W / 2 + 0.2 + k * (W - 0.4) / 6
            if dmg == 2 and k % 2:
                continue
            b.cylinder(0.1, 0.0, 0.9, m["trim"], xf=Matrix.Translation((x, -D / 2 - 0.5, 0.2)) @
                       Matrix.Rotation(-0.5, 4, "X"), segments=5)
    if faction == "dwarf":
        for sx in (-1, 1):
            b.cylinder(0.5, 0.42, 0.8, m["metal"], xf=Matrix.Translation((sx * (W / 2 + 0.55), -D * 0.3, 0.0)),
                       segments=8)
    if faction == "elf":
        for sx in (-1, 1):
            b.cylinder(0.16, 0.05, H + 1.8, m["trim"], xf=Matrix.Translation((sx * (W / 2 + 0.2), -D / 2 - 0.2, 0)),
                       segments=6)
            b.sphere(0.45, m["roof"], center=(sx * (W / 2 + 0.2), -D / 2 - 0.2, H + 1.9), segments=8, rings=5)
    # Work yard clutter.
    for k in range(3):
        b.box((0.6, 0.6, 0.55), m["trim"], xf=Matrix.Translation((W / 2 + 0.5, D * 0.1 + 0.7 * k, 0.275)) @
              Matrix.Rotation(0.3 * k, 4, "Z"))
    if dmg:
        rubble(b, m, (W * 0.35, -D * 0.6), 1.2 + 0.5 * dmg, 6 + 8 * dmg, seed)
        if dmg == 2:
            rubble(b, m, (-W * 0.2, -D * 0.65), 1.8, 10, seed + 5)
        for k in range(2 + 2 * dmg):
            b.box((0.06, 0.02, 0.9 + 0.3 * k), m["soot"],
                  xf=Matrix.Translation((-W / 2 + 0.6 + 1.1 * k, -D / 2 - 0.19, 0.8 + 0.2 * k)) @
                  Matrix.Rotation(0.4 - 0.25 * k, 4, "Y"))
    body = b.build("SpruckGarageBody")

    # Crane: mast at the back-east corner, swinging about its own vertical axis.
    crane = Q.empty("GarageCraneAssembly", (W * 0.32, D * 0.12, roof_z + 0.1))
    cb = Q.Builder()
    mast_h = 4.0
    cb.box((0.4, 0.4, mast_h), m["metal"], center=(0, 0, mast_h / 2))
    for k in range(4):
        cb.box((0.5, 0.06, 0.06), m["trim"], xf=Matrix.Translation((0, 0, 0.6 + k * 0.9)) @
               Matrix.Rotation(0.8, 4, "Y"))
    jib_tilt = 0.0 if dmg == 0 else 0.12 if dmg == 1 else 0.32
    # The jib reaches out east over the yard, across the camera's view.
    jib = Matrix.Translation((0, 0, mast_h)) @ Matrix.Rotation(math.pi / 2, 4, "Z") @ Matrix.Rotation(-jib_tilt, 4, "X")
    cb.box((0.34, 4.6, 0.34), m["accent"] if dmg < 2 else m["soot"], xf=jib @ Matrix.Translation((0, -1.6, 0.1)))
    cb.box((0.3, 1.2, 0.45), m["metal"], xf=jib @ Matrix.Translation((0, 1.1, 0.0)))  # counterweight
    cb.box((0.5, 0.5, 0.5), m["trim"], xf=jib @ Matrix.Translation((0, 0.0, 0.45)))  # cab
    hook = jib @ Matrix.Translation((0, -3.6, 0))
    drop = 2.2 if dmg < 2 else 1.2
    cb.box((0.05, 0.05, drop), m["dark"], xf=hook @ Matrix.Translation((0, 0, -drop / 2)))
    cb.box((0.7, 0.7, 0.5), m["trim"], xf=hook @ Matrix.Translation((0, 0, -drop - 0.25)))  # the load
    crane_mesh = cb.build("GarageCraneMesh")
    crane_mesh.parent = crane

    # Drive gear: a big toothed wheel on the west wall, turning about X.
    gear = Q.empty("GarageDriveGearAssembly", (-W / 2 - 0.5, -D * 0.18, 0.35 + H * 0.5))
    gb = Q.Builder()
    R = 1.25
    teeth = 12
    gb.cylinder(R, R, 0.28, m["metal"], xf=Matrix.Rotation(math.pi / 2, 4, "Y") @ Matrix.Translation((0, 0, -0.14)),
                segments=16)
    gb.cylinder(0.3, 0.3, 0.5, m["trim"], xf=Matrix.Rotation(math.pi / 2, 4, "Y") @ Matrix.Translation((0, 0, -0.25)),
                segments=8)
    for k in range(teeth):
        if dmg == 2 and k % 4 == 1:
            continue  # broken teeth
        a = 2 * math.pi * k / teeth
        gb.box((0.26, 0.32, 0.3), m["metal"], xf=Matrix.Rotation(a, 4, "X") @ Matrix.Translation((0, 0, R + 0.12)))
    for k in range(4):
        a = math.pi * k / 4
        gb.box((0.3, 0.12, 2 * R - 0.1), m["accent"] if dmg < 2 else m["soot"], xf=Matrix.Rotation(a, 4, "X"))
    gear_mesh = gb.build("GarageDriveGearMesh")
    gear_mesh.parent = gear
    return body


# ---- barricade ----------------------------------------------------------------------

def barricade(faction, state):
    m = mats(faction, state)
    dmg = damage_level(state)
    seed = 100 + FACTIONS.index(faction) * 10 + dmg
    b = Q.Builder()
    W, D, H = 1.3, 0.5, 0.78
    posts = 5
    for k in range(posts):
        x = -W / 2 + W / posts * (k + 0.5)
        lost = (dmg == 1 and k == 3) or (dmg == 2 and k in (1, 3, 4))
        tilt = 0.0 if dmg == 0 else (hash32(k, 3, seed) - 0.5) * 0.25 * dmg
        h = H * (1.0 if not lost else 0.3)
        if faction in ("human", "dwarf"):
            b.box((W / posts - 0.02, D, h), m["wall"], xf=Matrix.Translation((x, 0, h / 2)) @
                  Matrix.Rotation(tilt, 4, "Y"))
            if not lost and faction == "dwarf":
                b.box((W / posts, D + 0.04, 0.08), m["metal"], center=(x, 0, h * 0.75))
        elif faction == "elf":
            b.cylinder(0.06, 0.05, h + 0.15, m["trim"], xf=Matrix.Translation((x, 0, 0)) @ Matrix.Rotation(tilt, 4, "Y"),
                       segments=6)
            if not lost:
                for z in (0.2, 0.45, 0.7):
                    b.box((W / posts, 0.08, 0.09), m["roof"], center=(x, 0.02 * (k % 2), z))
        else:
            b.cylinder(0.11, 0.0, h + 0.25, m["trim"], xf=Matrix.Translation((x, 0, 0)) @ Matrix.Rotation(tilt, 4, "Y") @
                       Matrix.Rotation(-0.25, 4, "X"), segments=6)
    # Cap rail and a team strip, unless it has fallen.
    if dmg < 2:
        b.box((W + 0.08, D + 0.06, 0.08), m["trim"], xf=Matrix.Translation((0, 0, H + 0.02)) @
              Matrix.Rotation(0.0 if dmg == 0 else 0.08, 4, "Y"))
        b.box((W * 0.9, 0.03, 0.12), m["accent"], center=(0, -D / 2 - 0.02, H * 0.6))
    if faction in ("human", "orc"):
        for k in range(3):
            if dmg == 2 and k != 1:
                continue
            b.cylinder(0.04, 0.0, 0.55, m["trim"], xf=Matrix.Translation((-0.4 + 0.4 * k, -D / 2, 0.3)) @
                       Matrix.Rotation(-0.9, 4, "X"), segments=5)
    if dmg:
        rubble(b, m, (0.2, -0.35), 0.5 + 0.2 * dmg, 4 + 5 * dmg, seed, height=0.12)
        b.box((W * 0.8, D * 1.6, 0.02), m["soot"], center=(0, -0.1, 0.01))
    return b.build("CompactBarricadeMesh")


# ---- tower ----------------------------------------------------------------------------

def tower(faction, state):
    m = mats(faction, state)
    s = STYLE[faction]
    dmg = damage_level(state)
    seed = 200 + FACTIONS.index(faction) * 10 + dmg
    b = Q.Builder()
    shaft_h = 2.55
    r0, r1 = (0.85, 0.62) if faction != "elf" else (0.7, 0.45)
    segs = 8 if faction != "dwarf" else 6
    b.cylinder(r0 + 0.15, r0 + 0.1, 0.3, m["rubble"] if dmg else m["wall"], segments=segs)
    b.cylinder(r0, r1, shaft_h, m["wall"], xf=Matrix.Translation((0, 0, 0.3)), segments=segs)
    b.box((0.5, 0.12, 0.9), m["dark"], center=(0, -r0 * 0.85, 0.75))  # door
    for k in range(3):
        b.box((0.12, 0.1, 0.3), m["glass"] if dmg < 2 else m["dark"],
              xf=Matrix.Rotation(2 * math.pi * k / 3 + 0.4, 4, "Z") @ Matrix.Translation((0, -r1 - 0.1, 1.8)))
    top = 0.3 + shaft_h
    # Gallery ring with crenellations; damage knocks merlons off.
    b.cylinder(r1 + 0.28, r1 + 0.28, 0.18, m["trim"], xf=Matrix.Translation((0, 0, top - 0.18)), segments=segs)
    for k in range(8):
        if (dmg == 1 and k in (2, 5)) or (dmg == 2 and k % 2 == 0):
            continue
        a = 2 * math.pi * k / 8
        b.box((0.22, 0.18, 0.3), m["wall"], xf=Matrix.Rotation(a, 4, "Z") @ Matrix.Translation((0, r1 + 0.2, top + 0.15)))
    if dmg:
        for k in range(2 * dmg):
            b.box((0.05, 0.03, 0.7), m["soot"], xf=Matrix.Rotation(1.3 * k, 4, "Z") @
                  Matrix.Translation((0, -(r0 + r1) / 2 - 0.02, 0.8 + 0.45 * k)) @ Matrix.Rotation(0.5 - 0.3 * k, 4, "Y"))
        rubble(b, m, (0.4, -0.9), 0.8 + 0.3 * dmg, 4 + 4 * dmg, seed, height=0.2)
    if dmg == 2:
        for k in range(4):
            b.sphere(0.12, m["ember"], center=(0.3 * math.cos(k * 1.7), 0.3 * math.sin(k * 1.7) - 0.7, 0.12),
                     segments=5, rings=3)
    body = b.build("DefenseTowerBody")

    # Turret: a roofed bolt-thrower platform that aims about its own vertical axis.
    turret = Q.empty("TowerTurretAssembly", (0, 0, top))
    if dmg == 2:
        turret.rotation_euler = (0.08, -0.1, 0.0)
    tb = Q.Builder()
    tb.cylinder(r1 + 0.05, r1 + 0.05, 0.2, m["trim"], segments=segs)
    for sx in (-1, 1):
        for sy in (-1, 1):
            if dmg == 2 and sx > 0 and sy > 0:
                continue
            tb.box((0.1, 0.1, 0.75), m["trim"], center=(sx * r1 * 0.6, sy * r1 * 0.6, 0.55))
    roof_tilt = 0.0 if dmg == 0 else 0.1 * dmg
    roof = Matrix.Translation((0, 0, 0.92)) @ Matrix.Rotation(roof_tilt, 4, "Y")
    if faction == "elf":
        tb.cylinder(r1 + 0.35, 0.0, 1.1, m["roof"], xf=roof, segments=segs)
    elif faction == "dwarf":
        tb.cylinder(r1 + 0.3, r1 * 0.4, 0.45, m["roof"], xf=roof, segments=segs)
    else:
        tb.cylinder(r1 + 0.35, 0.0, 0.75 * s["roof_pitch"], m["roof"], xf=roof, segments=segs)
    tb.box((0.1, 0.06, 0.5), m["accent"], center=(0, 0, 0.92 + 0.75 * s["roof_pitch"] + 0.2))
    # The bolt thrower points along the assembly's front (-Y, glTF +Z).
    tb.box((0.16, 1.3, 0.16), m["metal"], center=(0, -0.35, 0.42))
    tb.box((1.0, 0.1, 0.1), m["trim"], xf=Matrix.Translation((0, -0.8, 0.42)) @ Matrix.Rotation(0.25, 4, "X"))
    tb.cylinder(0.05, 0.0, 0.35, m["metal"], xf=Matrix.Translation((0, -1.0, 0.42)) @ Matrix.Rotation(math.pi / 2, 4, "X"),
                segments=5)
    turret_mesh = tb.build("TowerTurretMesh")
    turret_mesh.parent = turret
    return body


def main():
    out_root = os.path.abspath(Q.args_after_dashes()[0])
    base = os.path.join(out_root, "assets", "map_creator", "kvx_2026_concept_v1")
    for faction in FACTIONS:
        for asset, fn in (("kvx_garage", garage), ("low_barricade", barricade), ("defense_tower", tower)):
            for state in STATES:
                Q.reset_scene()
                fn(faction, state)
                suffix = "" if state == "healthy" else "_" + state
                Q.export_glb(os.path.join(base, faction, asset + suffix + ".glb"))


main()
