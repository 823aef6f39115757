"""Builds the published gear pieces of every race and the live gear registry.

usage: blender -b --factory-startup -t 1 --python-exit-code 1 --python gear.py -- OUT_ROOT

One GLB per (race, slot, visual tier): weapons and shields at tiers 0 to 10,
helmets and armour at 1 to 10 (the devil's armour at 1 only), wings at 1 to 5.
Pieces are low-poly and parametric: size and detail grow with the tier, the
metal warms from iron to gold, and each race carries its colour.

Pieces are modelled in the glTF space of the piece (+Y up, +Z forward): a
weapon's blade runs along +Z with the handle at the origin, a shield's face
spans X and Y with the strap in front (+Z), helmets, armour and wings sit
around their socket as the body wears them (+Y up, the body's front at -Z). The equipment fits turn them onto the bones.
Names the runtime looks for: "devil_*" on every devil part, the six
"WingArmorSegment__<segment>" and four "ArmorSegment__<leg>" devil nodes, and
"T10_*Gold*" on the authored gold trim of core tier-10 shields, helmets and armour.
"""
import json
import math
import os
import sys

import bpy
from mathutils import Matrix, Vector

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qvblend as Q  # noqa: E402

RACES = ("human", "dwarf", "elf", "orc", "devil")
SLOT_TIERS = {"weapon": range(0, 11), "shield": range(0, 11), "helm": range(1, 11), "armor": range(1, 11),
              "wings": range(1, 6)}
DEVIL_ARMOR_TIERS = range(1, 2)
# Race colours, as the battlefield paints them (the human one is its banner blue).
ACCENT = {"human": (0.2, 0.34, 0.72), "dwarf": (0.95, 0.24, 0.08), "elf": (0.22, 0.62, 0.24),
          "orc": (0.58, 0.72, 0.2), "devil": (0.78, 0.12, 0.08)}
# The helmets of the core races are modelled at 1/0.18 of their worn size, shields at 1/0.38 and
# weapons at 1/0.82: the fits scale them down (the devil's fits keep them at 1 except the weapon).
WORN_SCALE = {"weapon": 0.82, "shield": 0.38, "helm": 0.18, "armor": 1.0, "wings": 1.0}
DEVIL_SCALE = {"weapon": 0.82, "shield": 0.82, "helm": 1.0, "armor": 1.0, "wings": 1.0}
WING_SEGMENTS = ("wing_root_l", "wing_mid_l", "wing_tip_l", "wing_root_r", "wing_mid_r", "wing_tip_r")
LEG_SEGMENTS = ("thigh_l", "thigh_r", "shin_l", "shin_r")


def to_blender(v):
    """glTF piece space (+Y up) to Blender's (+Z up); the exporter turns it back."""
    return (v[0], -v[2], v[1])


def lerp(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def metal_color(tier):
    # Dull iron at tier 0, bright steel in the middle, warm gilded steel at the top.
    t = tier / 10.0
    return lerp((0.38, 0.37, 0.36), (0.72, 0.74, 0.78), min(1.0, t * 2)) if t <= 0.5 else \
        lerp((0.72, 0.74, 0.78), (0.86, 0.7, 0.36), (t - 0.5) * 2)


class Piece:
    """The parts of one gear piece, each a named mesh under one root node."""

    def __init__(self, race, slot, tier):
        self.race, self.slot, self.tier = race, slot, tier
        k = 1.0 / (DEVIL_SCALE if race == "devil" else WORN_SCALE)[slot]
        self.k = k
        self.parts = {}
        self.order = []
        self.metal = Q.material("GearMetalT%d" % tier, metal_color(tier), 0.5 - 0.025 * tier, 0.6 + 0.03 * tier)
        self.accent = Q.material("%sGearAccent" % race.capitalize(), ACCENT[race], 0.7)
        self.leather = Q.material("GearLeather", (0.28, 0.17, 0.09), 0.9)
        self.wood = Q.material("GearWood", (0.42, 0.28, 0.15), 0.85)
        self.gold = Q.material("GearGold", (1.0, 0.7, 0.18), 0.25, 0.95, emission=(0.7, 0.32, 0.04, 0.25))

    def part(self, name):
        if self.race == "devil" and not name.startswith(("WingArmorSegment__", "ArmorSegment__")):
            name = "devil_" + name
        if name not in self.parts:
            self.parts[name] = Q.Builder()
            self.order.append(name)
        return self.parts[name]

    # Primitives in piece space, sizes in worn units (multiplied by k here).
    def box(self, name, size, center, mat, taper=1.0):
        k = self.k
        b = self.part(name)
        start = len(b.verts)
        b.box(tuple(s * k for s in size), mat, center=tuple(c * k for c in center), taper=taper)
        self._convert(b, start)

    def cyl(self, name, r1, r2, a, b_, mat, segments=8, sx=1.0, sy=1.0):
        k = self.k
        b = self.part(name)
        start = len(b.verts)
        m, length = Q.frame_along(Vector(a) * k, Vector(b_) * k)
        b.cylinder(r1 * k, r2 * k, length, mat, None, m, segments, True, sx, sy)
        self._convert(b, start)

    def sphere(self, name, r, center, mat, scale=(1, 1, 1), segments=10, rings=6):
        k = self.k
        b = self.part(name)
        start = len(b.verts)
        b.sphere(r * k, mat, center=tuple(c * k for c in center), scale=scale, segments=segments, rings=rings)
        self._convert(b, start)

    def _convert(self, b, start):
        for i in range(start, len(b.verts)):
            b.verts[i] = to_blender(b.verts[i])

    def build(self, out_path):
        root = Q.empty("%s_%s_t%02d" % (self.race, self.slot, self.tier))
        for name in self.order:
            obj = self.parts[name].build(name)
            obj.parent = root
        Q.export_glb(out_path)


# ---- slots ------------------------------------------------------------------------

def weapon(p):
    t, race = p.tier, p.race
    length = 0.42 + 0.032 * t
    width = 0.06 + 0.005 * t
    grip = 0.11 + 0.004 * t
    p.cyl("Grip", 0.014, 0.014, (0, 0, -grip * 0.5), (0, 0, grip * 0.5), p.leather if t else p.wood, 6)
    p.box("Guard", (width * 2.4 + 0.01 * t, 0.028, 0.024), (0, 0, grip * 0.5 + 0.012), p.accent if t >= 2 else p.metal)
    base = grip * 0.5 + 0.024
    if race == "dwarf":
        # A war axe: a haft with a broad head near its end.
        p.cyl("Blade", 0.016, 0.014, (0, 0, base), (0, 0, base + length), p.wood, 6)
        p.box("AxeHead", (0.14 + 0.01 * t, 0.02, 0.12 + 0.008 * t), (0.07 + 0.005 * t, 0, base + length * 0.82),
              p.metal, taper=0.8)
    elif race == "elf":
        p.box("Blade", (width * 0.7, 0.012, length * 1.1), (0, 0, base + length * 0.55), p.metal, taper=0.35)
    elif race == "orc":
        p.box("Blade", (width * 1.6, 0.018, length * 0.9), (width * 0.3, 0, base + length * 0.45), p.metal, taper=0.8)
    elif race == "devil":
        p.cyl("Blade", 0.012, 0.012, (0, 0, base), (0, 0, base + length * 0.8), p.metal, 6)
        for dx in (-1, 0, 1):
            p.box("Tine%d" % (dx + 1), (0.012, 0.012, 0.16 + 0.006 * t),
                  (dx * 0.035, 0, base + length * 0.8 + 0.07), p.metal, taper=0.3)
        p.box("Crossbar", (0.09, 0.014, 0.014), (0, 0, base + length * 0.8), p.accent)
    else:
        p.box("Blade", (width, 0.014, length), (0, 0, base + length * 0.5), p.metal, taper=0.6)
    if t >= 3:
        p.sphere("Pommel", 0.02 + 0.001 * t, (0, 0, -grip * 0.5 - 0.015), p.accent, segments=8, rings=5)
    if t >= 6:
        p.box("Fuller", (width * 0.25, 0.018, length * 0.6), (0, 0, base + length * 0.4), p.accent)
    if t >= 9:
        for s in (-1, 1):
            p.box("GuardSpike%d" % (s + 1), (0.02, 0.02, 0.05), (s * width * 1.3, 0, grip * 0.5 + 0.04), p.gold,
                  taper=0.2)


def shield(p):
    t, race = p.tier, p.race
    w = 0.34 + 0.012 * t
    h = 0.42 + 0.014 * t
    if race in ("elf", "devil"):
        p.box("Face", (w, h, 0.03), (0, 0, 0), p.wood if t < 2 else p.metal, taper=1.0)
    else:
        p.cyl("Face", w * 0.5, w * 0.5, (0, 0, -0.015), (0, 0, 0.015), p.wood if t < 2 else p.metal, 10 + t,
              sy=h / w)
    p.box("Strap", (0.05, 0.12, 0.03), (0, 0, 0.03), p.leather)
    p.box("Emblem", (w * 0.45, h * 0.4, 0.012), (0, 0, -0.021), p.accent, taper=0.6 if race != "orc" else 1.0)
    if t >= 2:
        for s in (-1, 1):
            p.box("RimSide%d" % (s + 1), (0.02, h * 0.95, 0.036), (s * w * 0.48, 0, 0), p.metal)
    if t >= 4:
        p.sphere("Boss", 0.035 + 0.002 * t, (0, 0, -0.03), p.metal, scale=(1, 1, 0.6), segments=8, rings=5)
    if t >= 7:
        for s in (-1, 1):
            p.box("Spike%d" % (s + 1), (0.02, 0.02, 0.06), (s * w * 0.3, h * 0.3, -0.05), p.metal, taper=0.2)
    if t == 10 and race != "devil":
        p.box("T10_ShieldGoldRim", (w * 1.02, 0.03, 0.04), (0, h * 0.47, 0), p.gold)
        p.box("T10_ShieldGoldRimLow", (w * 1.02, 0.03, 0.04), (0, -h * 0.47, 0), p.gold)


def helm(p):
    t, race = p.tier, p.race
    r = 0.125 + 0.002 * t
    p.sphere("Dome", r, (0, 0, 0), p.metal, scale=(1.0, 0.8, 1.05), segments=10, rings=6)
    p.cyl("Brim", r * 1.05, r * 1.05, (0, -0.03, 0), (0, -0.005, 0), p.metal if t < 3 else p.accent, 10)
    if t >= 2:
        p.box("NoseGuard", (0.02, 0.08, 0.015), (0, -0.04, -r * 1.02), p.metal)
    if race == "dwarf" or race == "orc" or race == "devil":
        for s in (-1, 1):
            p.cyl("Horn%d" % (s + 1), 0.02 + 0.001 * t, 0.0, (s * r * 0.8, r * 0.3, 0),
                  (s * (r + 0.06 + 0.006 * t), r + 0.05 + 0.006 * t, -0.01), p.leather if race != "devil" else p.gold, 6)
    if race == "elf" and t >= 3:
        p.cyl("Spire", 0.02, 0.0, (0, r * 0.7, 0), (0, r + 0.08 + 0.006 * t, 0.02), p.metal, 6)
    if t >= 5:
        p.box("Plume", (0.03, 0.05 + 0.006 * t, 0.16 + 0.01 * t), (0, r * 0.85, 0.02), p.accent, taper=0.6)
    if t >= 8:
        for s in (-1, 1):
            p.box("Cheek%d" % (s + 1), (0.015, 0.09, 0.07), (s * r * 0.95, -0.06, -r * 0.4), p.metal)
    if t == 10 and race != "devil":
        p.cyl("T10_HelmGoldBand", r * 1.07, r * 1.07, (0, 0.0, 0), (0, 0.02, 0), p.gold, 12)


def armor(p):
    t, race = p.tier, p.race
    w = 0.3 + 0.006 * t
    h = 0.26 + 0.006 * t
    d = 0.2 + 0.004 * t
    # The chest socket sits on the front of the chest: the plate wraps back from it.
    p.box("ChestPlate", (w, h, d), (0, 0, d * 0.5 - 0.02), p.metal if t >= 2 else p.leather, taper=0.9)
    p.box("Tabard", (w * 0.5, h * 1.1, 0.012), (0, -0.04, -0.028), p.accent, taper=0.8)
    if t >= 3:
        for s in (-1, 1):
            p.sphere("Pauldron%d" % (s + 1), 0.06 + 0.003 * t, (s * (w * 0.5 + 0.02), h * 0.42, d * 0.45),
                     p.metal, scale=(1.2, 0.8, 1.1), segments=8, rings=5)
    if t >= 5:
        p.box("Belt", (w * 1.02, 0.04, d * 1.02), (0, -h * 0.5, d * 0.5 - 0.02), p.leather)
    if t >= 8:
        p.box("Gorget", (w * 0.5, 0.05, d * 0.7), (0, h * 0.5 + 0.02, d * 0.5 - 0.02), p.metal, taper=0.8)
    if race == "devil":
        # The leg plates stay inside the piece: the runtime hides them.
        for i, leg in enumerate(LEG_SEGMENTS):
            s = -1 if leg.endswith("_l") else 1
            y = -h - 0.1 - (0.25 if leg.startswith("shin") else 0.0)
            p.box("ArmorSegment__" + leg, (0.09, 0.2, 0.09), (s * 0.07, y, d * 0.5), p.metal)
    elif t == 10:
        p.box("T10_ArmorGoldTrim", (w * 1.03, 0.03, d * 1.03), (0, h * 0.5, d * 0.5 - 0.02), p.gold)


def wings(p):
    t, race = p.tier, p.race
    span = 0.32 + 0.07 * t
    rise = 0.22 + 0.04 * t
    if race == "devil":
        # Each segment rides its own wing bone: a plate along the bone in the bone's space.
        membrane = Q.material("DevilWingPlate", (0.34, 0.07, 0.08), 0.6)
        for seg in WING_SEGMENTS:
            size = {"root": 0.16, "mid": 0.16, "tip": 0.12}[seg.split("_")[1]]
            name = "WingArmorSegment__" + seg
            p.box(name, (0.04 + 0.008 * t, 0.018, size * (1.0 + 0.08 * t)), (0, 0, -size * 0.5), membrane)
            p.box(name, (0.012, 0.03, size * (1.0 + 0.08 * t)), (0, 0.02, -size * 0.5), p.metal)
        p.box("wing_harness", (0.1, 0.08, 0.03), (0, 0, -0.015), p.leather)
        return
    feather = Q.material("%sWingFeather" % race.capitalize(), lerp((0.92, 0.9, 0.86), ACCENT[race], 0.25), 0.8)
    p.box("Harness", (0.12, 0.1, 0.04), (0, 0, 0.02), p.leather)
    for s in (-1, 1):
        side = "L" if s < 0 else "R"
        # A spar rising outwards and back, with feathers hanging from it like a fan.
        count = 3 + t
        for f in range(count):
            a = (f + 0.5) / count
            length = 0.12 + rise * 0.55 * (1.0 - 0.5 * a)
            top = 0.06 + rise * a
            p.box("Wing%s" % side, (span / count * 1.3, length, 0.012),
                  (s * (0.06 + span * a), top - length * 0.5, 0.06 + 0.12 * a), feather, taper=1.25)
        p.cyl("WingSpar%s" % side, 0.012, 0.008, (s * 0.06, 0.06, 0.06), (s * (0.06 + span), 0.06 + rise, 0.18),
              p.accent, 6)


BUILDERS = {"weapon": weapon, "shield": shield, "helm": helm, "armor": armor, "wings": wings}


def tiers_of(race, slot):
    return DEVIL_ARMOR_TIERS if race == "devil" and slot == "armor" else SLOT_TIERS[slot]


def live_path(race, slot, tier):
    return "assets/factions/%s/gear/%s/%s_%s_t%02d.glb" % (race, slot, race, slot, tier)


def registry():
    gear = []
    for race in RACES:
        for slot in ("weapon", "shield", "helm", "armor", "wings"):
            for tier in tiers_of(race, slot):
                gear.append({"faction": race, "slot": slot, "tier": tier, "live": live_path(race, slot, tier),
                             "asset_id": "%s_%s_t%02d" % (race, slot, tier), "authoritative": True,
                             "load_in_gallery_and_match": True})
    bodies = [{"faction": race, "live": "assets/factions/%s/units/recruit/unit_body.glb" % race,
               "authoritative": True} for race in RACES]
    return {"status": "production_peons_v1_live", "candidate_only": False, "gear": gear, "bodies": bodies,
            "body_count": len(bodies), "gear_count": len(gear)}


def main():
    args = Q.args_after_dashes()
    out_root = os.path.abspath(args[0])
    only = set(args[1:])
    for race in RACES:
        if only and race not in only:
            continue
        for slot in ("weapon", "shield", "helm", "armor", "wings"):
            for tier in tiers_of(race, slot):
                Q.reset_scene()
                p = Piece(race, slot, tier)
                BUILDERS[slot](p)
                p.build(os.path.join(out_root, live_path(race, slot, tier)))
    doc = registry()
    path = os.path.join(out_root, "data", "art", "production_peons_v1_live_registry.json")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(doc, f, indent=1, sort_keys=True)
        f.write("\n")


main()
