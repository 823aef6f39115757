"""Builds the skinned unit bodies of the five launch races and the two hero bodies.

usage: blender -b --factory-startup -t 1 --python-exit-code 1 --python units.py -- OUT_ROOT

Every body: 1.574 units tall (a dwarf 1.24: short and broad), toes towards
glTF -Z (Blender +Y), one armature whose bones include the foot/toe pairs, the
five gear sockets and, under the right hand, the weapon socket node; nine clips
sampled at 24 frames a second.
"""
import math
import os
import sys

import bpy
from mathutils import Euler, Matrix, Vector

# No __pycache__ folders in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import qvblend as Q  # noqa: E402
import glbtool  # noqa: E402

BODY_HEIGHT = 1.574
# Standing heights that differ from BODY_HEIGHT: a dwarf stands a head shorter than a human.
RACE_HEIGHT = {"dwarf": 1.24}
WEAPON_SOCKET = "KvxGearSocket__weapon"
# "Interact" and "Cheer" are what the game plays for building and for a victory.
CLIPS = ("Idle_Armed", "Walking_Armed", "Running_Armed", "1H_Melee_Attack_Chop", "Block", "Hit_A", "Death_A",
         "Interact", "Cheer")

# Proportions in raw units; the whole body is scaled to its standing height afterwards.
BASE = dict(leg=0.8, hip_w=0.095, torso=0.52, shoulder_w=0.2, neck=0.07, head=0.25, upper_arm=0.27,
            forearm=0.25, hand=0.08, foot=0.2, torso_r=0.15, torso_d=0.1, limb_r=0.05, head_r=0.12,
            hunch=0.0, stance=0.0)

RACES = {
    "human": dict(BASE),
    # Short legs, a barrel chest, thick limbs and a big head.
    "dwarf": dict(BASE, leg=0.48, hip_w=0.125, torso=0.5, shoulder_w=0.27, neck=0.03, head=0.27, upper_arm=0.24,
                  forearm=0.21, hand=0.085, foot=0.21, torso_r=0.225, torso_d=0.175, limb_r=0.078, head_r=0.14,
                  stance=8.0),
    "elf": dict(BASE, leg=0.9, hip_w=0.085, torso=0.52, shoulder_w=0.175, head=0.24, upper_arm=0.29, forearm=0.27,
                torso_r=0.125, torso_d=0.085, limb_r=0.04, head_r=0.11),
    "orc": dict(BASE, leg=0.74, hip_w=0.11, torso=0.56, shoulder_w=0.25, head=0.23, upper_arm=0.3, forearm=0.28,
                hand=0.1, torso_r=0.2, torso_d=0.14, limb_r=0.068, head_r=0.125, hunch=12.0, stance=4.0),
    "devil": dict(BASE, leg=0.84, hip_w=0.09, torso=0.5, shoulder_w=0.195, head=0.23, upper_arm=0.28, forearm=0.26,
                  torso_r=0.14, torso_d=0.095, limb_r=0.046, head_r=0.11, hunch=5.0),
    "aegis_marshal": dict(BASE, shoulder_w=0.22, torso_r=0.17, torso_d=0.12, limb_r=0.056),
    "trailblazer": dict(BASE, leg=0.84, hip_w=0.09, shoulder_w=0.19, torso_r=0.14, torso_d=0.095, limb_r=0.046),
}


# ---- skeleton ---------------------------------------------------------------------

def skeleton_layout(p, race):
    """Bone name -> (head, tail, parent). Blender frame: +Y forward, +X right."""
    L, T = p["leg"], p["torso"]
    sh = L + T
    sw, hw = p["shoulder_w"], p["hip_w"]
    bones = {
        "hips": ((0, 0, L), (0, 0, L + 0.1 * T), None),
        "spine": ((0, 0, L + 0.1 * T), (0, 0, L + 0.55 * T), "hips"),
        "chest": ((0, 0, L + 0.55 * T), (0, 0, sh), "spine"),
        "neck": ((0, 0, sh), (0, 0, sh + p["neck"]), "chest"),
        "head": ((0, 0, sh + p["neck"]), (0, 0, sh + p["neck"] + p["head"]), "neck"),
    }
    for side, s in (("l", -1.0), ("r", 1.0)):
        shoulder = (s * sw, 0.0, sh - 0.035)
        elbow = (s * (sw + 0.035), -0.01, shoulder[2] - p["upper_arm"])
        wrist = (s * (sw + 0.05), 0.015, elbow[2] - p["forearm"])
        hand = (s * (sw + 0.055), 0.02, wrist[2] - p["hand"])
        bones["upper_arm." + side] = (shoulder, elbow, "chest")
        bones["lower_arm." + side] = (elbow, wrist, "upper_arm." + side)
        bones["hand." + side] = (wrist, hand, "lower_arm." + side)
        hip = (s * hw, 0.0, L)
        knee = (s * hw, 0.012, L * 0.52)
        ankle = (s * hw, 0.0, 0.075)
        ball = (s * hw, p["foot"] * 0.62, 0.025)
        toe = (s * hw, p["foot"], 0.02)
        bones["thigh." + side] = (hip, knee, "hips")
        bones["shin." + side] = (knee, ankle, "thigh." + side)
        bones["foot." + side] = (ankle, ball, "shin." + side)
        bones["toes." + side] = (ball, toe, "foot." + side)
    wr = bones["hand.r"]
    grip = Vector(wr[0]).lerp(Vector(wr[1]), 0.55)
    bones["socket_weapon_r"] = (tuple(grip), tuple(grip + Vector((0, 0.06, 0))), "hand.r")
    la = bones["lower_arm.l"]
    mid = Vector(la[0]).lerp(Vector(la[1]), 0.5) + Vector((-p["limb_r"], 0, 0))
    bones["socket_shield_forearm_l"] = (tuple(mid), tuple(mid + Vector((-0.06, 0, 0))), "lower_arm.l")
    head_top = Vector((0, 0, sh + p["neck"] + p["head"] * 0.62))
    bones["socket_helmet"] = (tuple(head_top), tuple(head_top + Vector((0, 0, 0.06))), "head")
    chest_front = Vector((0, p["torso_d"], L + 0.78 * T))
    bones["socket_chest"] = (tuple(chest_front), tuple(chest_front + Vector((0, 0.06, 0))), "chest")
    back = Vector((0, -p["torso_d"], L + 0.85 * T))
    bones["socket_wings"] = (tuple(back), tuple(back + Vector((0, -0.06, 0))), "chest")
    if race == "devil":
        for side, s in (("l", -1.0), ("r", 1.0)):
            root = back + Vector((s * 0.05, 0, 0))
            mid_w = root + Vector((s * 0.16, -0.07, 0.12))
            tip = mid_w + Vector((s * 0.16, -0.03, 0.1))
            end = tip + Vector((s * 0.12, 0.0, -0.02))
            bones["wing_root." + side] = (tuple(root), tuple(mid_w), "chest")
            bones["wing_mid." + side] = (tuple(mid_w), tuple(tip), "wing_root." + side)
            bones["wing_tip." + side] = (tuple(tip), tuple(end), "wing_mid." + side)
    return bones


def scaled_layout(layout, k):
    return {n: (tuple(Vector(h) * k), tuple(Vector(t) * k), par) for n, (h, t, par) in layout.items()}


def build_armature(layout, name):
    arm = bpy.data.armatures.new(name)
    obj = bpy.data.objects.new(name, arm)
    bpy.context.scene.collection.objects.link(obj)
    bpy.context.view_layer.objects.active = obj
    bpy.ops.object.mode_set(mode="EDIT")
    # Parents before children, names in a fixed order.
    order = []
    pending = sorted(layout)
    while pending:
        for n in list(pending):
            par = layout[n][2]
            if par is None or par in order:
                order.append(n)
                pending.remove(n)
    for n in order:
        head, tail, par = layout[n]
        eb = arm.edit_bones.new(n)
        eb.head = head
        eb.tail = tail
        y = (Vector(tail) - Vector(head)).normalized()
        z = Vector((1, 0, 0)).cross(y)
        if z.length < 1e-4:
            z = Vector((0, 0, 1)).cross(y)
        eb.align_roll(z.normalized())
        if par is not None:
            eb.parent = arm.edit_bones[par]
        eb.use_connect = False
        eb.use_deform = not n.startswith("socket_")
    bpy.ops.object.mode_set(mode="OBJECT")
    return obj


# ---- body mesh --------------------------------------------------------------------

def race_materials(race):
    M = Q.material
    if race == "human":
        return dict(skin=M("HumanSkin", (0.86, 0.66, 0.52), 0.7), cloth=M("HumanTunic", (0.24, 0.34, 0.58), 0.85),
                    cloth2=M("HumanTrousers", (0.36, 0.27, 0.18), 0.9), leather=M("HumanLeather", (0.25, 0.16, 0.1)),
                    hair=M("HumanHair", (0.3, 0.19, 0.1)), metal=M("HumanSteel", (0.62, 0.64, 0.68), 0.35, 0.9),
                    eye=M("HumanEyes", (0.05, 0.05, 0.07), 0.3))
    if race == "dwarf":
        # The race's own colours: a charcoal leather jerkin, red sleeves and skirt, a copper
        # beard and plain iron, nothing of the human's blue tunic or bare head.
        return dict(skin=M("DwarfSkin", (0.8, 0.5, 0.38), 0.7), cloth=M("DwarfJerkin", (0.15, 0.12, 0.1), 0.75),
                    sleeve=M("DwarfTunic", (0.66, 0.12, 0.07), 0.85),
                    cloth2=M("DwarfTrousers", (0.22, 0.2, 0.19), 0.9), leather=M("DwarfLeather", (0.24, 0.14, 0.07)),
                    hair=M("DwarfBeard", (0.66, 0.22, 0.04), 0.9), metal=M("DwarfIron", (0.55, 0.55, 0.57), 0.4, 0.85),
                    trim=M("DwarfBrass", (0.85, 0.6, 0.2), 0.35, 0.9),
                    eye=M("DwarfEyes", (0.05, 0.05, 0.07), 0.3))
    if race == "elf":
        return dict(skin=M("ElfSkin", (0.92, 0.78, 0.66), 0.65), cloth=M("ElfTunic", (0.17, 0.45, 0.24), 0.8),
                    cloth2=M("ElfLeggings", (0.33, 0.3, 0.2), 0.85), leather=M("ElfLeather", (0.4, 0.28, 0.15)),
                    hair=M("ElfHair", (0.9, 0.8, 0.5), 0.7), metal=M("ElfSilver", (0.8, 0.82, 0.86), 0.3, 0.9),
                    eye=M("ElfEyes", (0.1, 0.35, 0.3), 0.3))
    if race == "orc":
        return dict(skin=M("OrcSkin", (0.36, 0.52, 0.22), 0.75), cloth=M("OrcHide", (0.42, 0.3, 0.17), 0.95),
                    cloth2=M("OrcTrousers", (0.22, 0.18, 0.13), 0.95), leather=M("OrcLeather", (0.2, 0.13, 0.08)),
                    hair=M("OrcHair", (0.08, 0.07, 0.06), 0.9), metal=M("OrcIron", (0.32, 0.31, 0.3), 0.5, 0.85),
                    eye=M("OrcEyes", (0.9, 0.7, 0.1), 0.3, emission=(0.9, 0.6, 0.1, 0.6)),
                    tusk=M("OrcTusk", (0.92, 0.88, 0.74), 0.5))
    if race == "devil":
        return dict(skin=M("DevilSkin", (0.62, 0.11, 0.09), 0.6), cloth=None, cloth2=M("DevilWrap", (0.14, 0.1, 0.1)),
                    leather=M("DevilHoof", (0.1, 0.07, 0.06), 0.5), hair=M("DevilHorn", (0.16, 0.12, 0.1), 0.45),
                    metal=M("DevilGold", (0.8, 0.6, 0.2), 0.3, 0.95),
                    eye=M("DevilEyes", (1.0, 0.8, 0.2), 0.3, emission=(1.0, 0.7, 0.1, 1.5)),
                    wing=M("DevilWingMembrane", (0.3, 0.06, 0.07), 0.7))
    if race == "aegis_marshal":
        return dict(skin=M("MarshalSkin", (0.82, 0.62, 0.5), 0.7), cloth=M("MarshalSurcoat", (0.85, 0.84, 0.8), 0.8),
                    cloth2=M("MarshalMail", (0.45, 0.47, 0.5), 0.45, 0.8), leather=M("MarshalLeather", (0.22, 0.14, 0.08)),
                    hair=M("MarshalHair", (0.2, 0.14, 0.1)), metal=M("MarshalPlate", (0.7, 0.72, 0.76), 0.3, 0.95),
                    eye=M("MarshalEyes", (0.05, 0.05, 0.07), 0.3),
                    crest=M("AegisMarshalCrest", (0.2, 0.42, 0.9), 0.5))
    return dict(skin=M("TrailblazerSkin", (0.78, 0.58, 0.44), 0.7), cloth=M("TrailblazerJerkin", (0.45, 0.35, 0.2), 0.85),
                cloth2=M("TrailblazerLeggings", (0.25, 0.3, 0.22), 0.9), leather=M("TrailblazerLeather", (0.3, 0.2, 0.1)),
                hair=M("TrailblazerHair", (0.45, 0.22, 0.08)), metal=M("TrailblazerBronze", (0.7, 0.52, 0.3), 0.35, 0.9),
                eye=M("TrailblazerEyes", (0.05, 0.05, 0.07), 0.3),
                crest=M("TrailblazerCrest", (0.9, 0.55, 0.15), 0.6))


def build_body(p, race, layout, mats, cloth_image):
    b = Q.Builder()
    P = lambda n: Vector(layout[n][0])  # noqa: E731  bone head
    Tl = lambda n: Vector(layout[n][1])  # noqa: E731 bone tail
    L, T = p["leg"], p["torso"]
    tr, td, lr = p["torso_r"], p["torso_d"], p["limb_r"]
    skin, cloth, cloth2, leather, metal = mats["skin"], mats["cloth"], mats["cloth2"], mats["leather"], mats["metal"]
    sleeve = mats.get("sleeve", cloth)
    if race == "devil":
        cloth = Q.material("devilteamcolor_cloth", (0.7, 0.66, 0.62), 0.85, image=cloth_image)
        mats["cloth"] = cloth
    # Torso: pelvis, belly, chest with shoulders.
    b.cylinder(tr * 0.9, tr * 0.95, 0.16 * T, cloth2, "hips", Matrix.Translation((0, 0, L - 0.08 * T)), 8,
               sy=td / tr)
    b.cylinder(tr * 0.92, tr * 0.98, 0.46 * T, cloth, "spine", Matrix.Translation((0, 0, L + 0.08 * T)), 8,
               sy=td / tr)
    b.cylinder(tr * 1.0, tr * 1.12, 0.42 * T, cloth, "chest", Matrix.Translation((0, 0, L + 0.54 * T)), 8,
               sy=td / tr)
    b.box((2 * p["shoulder_w"] + 0.04, 2 * td * 0.9, 0.08), cloth, "chest", center=(0, 0, L + T - 0.02), taper=0.8)
    # Skirt of the tunic.
    b.cylinder(tr * 1.25, tr * 0.95, 0.22 * T, sleeve, "hips", Matrix.Translation((0, 0, L - 0.22 * T)), 10,
               caps=False, sy=(td + 0.02) / tr)
    b.cylinder(tr * 1.0, tr * 1.0, 0.05, leather, "hips", Matrix.Translation((0, 0, L - 0.02)), 8, sy=td / tr * 1.05)
    # Neck and head.
    b.limb(P("neck"), Tl("neck"), lr * 0.9, lr * 0.85, skin, "neck", overlap=0.02)
    hc = P("head") + Vector((0, 0.01, p["head"] * 0.45))
    hr = p["head_r"]
    b.sphere(hr, skin, "head", center=tuple(hc), scale=(1.0, 1.05, 1.12))
    for s in (-1, 1):
        b.box((0.025, 0.012, 0.03), mats["eye"], "head", center=(s * hr * 0.38, hc.y + hr * 0.98, hc.z + 0.02))
    b.box((0.03, 0.04, 0.05), skin, "head", center=(0, hc.y + hr * 1.05, hc.z - 0.01), taper=0.6)
    # Arms.
    for side in ("l", "r"):
        b.sphere(lr * 1.35, sleeve if race != "devil" else skin, "upper_arm." + side, center=tuple(P("upper_arm." + side)))
        b.limb(P("upper_arm." + side), Tl("upper_arm." + side), lr * 1.05, lr * 0.9, sleeve if race in
               ("human", "dwarf", "aegis_marshal") else skin, "upper_arm." + side, overlap=0.015)
        b.limb(P("lower_arm." + side), Tl("lower_arm." + side), lr * 0.88, lr * 0.72, skin, "lower_arm." + side,
               overlap=0.015)
        b.limb(Tl("lower_arm." + side) + Vector((0, 0, 0.05)), Tl("lower_arm." + side), lr * 0.95, lr * 0.95,
               leather, "lower_arm." + side)
        hm, hl = Q.frame_along(P("hand." + side), Tl("hand." + side))
        b.box((lr * 1.3, lr * 1.6, hl), skin, "hand." + side, hm, center=(0, 0, hl / 2))
        # Legs.
        b.limb(P("thigh." + side), Tl("thigh." + side), lr * 1.35, lr * 1.1, cloth2, "thigh." + side, overlap=0.02)
        b.limb(P("shin." + side), Tl("shin." + side), lr * 1.05, lr * 0.85, leather if race != "devil" else skin,
               "shin." + side, overlap=0.02)
        a, ball, toe = P("foot." + side), P("toes." + side), Tl("toes." + side)
        fw = lr * 1.7
        b.box((fw, ball.y - a.y + 0.05, 0.075), leather, "foot." + side, center=(a.x, (a.y + ball.y) / 2 - 0.01, 0.0375))
        b.box((fw, toe.y - ball.y + 0.01, 0.05), leather, "toes." + side, center=(a.x, (ball.y + toe.y) / 2, 0.025),
              taper=0.85)
    extras(b, p, race, layout, mats, hc)
    return b


def extras(b, p, race, layout, mats, hc):
    hr = p["head_r"]
    hair, metal, cloth = mats["hair"], mats["metal"], mats["cloth"]
    L, T = p["leg"], p["torso"]
    if race in ("human", "trailblazer"):
        b.sphere(hr * 1.04, hair, "head", center=(hc.x, hc.y - 0.015, hc.z + 0.03), scale=(1.0, 1.0, 0.75),
                 segments=10, rings=5)
    if race == "human":
        b.box((2 * p["shoulder_w"] + 0.1, 0.05, 0.05), metal, "chest", center=(0, 0, L + T + 0.015))
    if race == "dwarf":
        dwarf_extras(b, p, mats, hc)
    if race == "elf":
        for s in (-1, 1):
            ear = Matrix.Translation((s * hr * 0.95, hc.y - 0.01, hc.z + 0.02)) @ \
                Matrix.Rotation(s * -1.0, 4, "Y") @ Matrix.Rotation(-0.35, 4, "X")
            b.cylinder(0.025, 0.0, 0.12, mats["skin"], "head", ear, 5, sy=0.4)
        b.sphere(hr * 1.05, hair, "head", center=(hc.x, hc.y - 0.02, hc.z + 0.03), scale=(1.0, 1.05, 0.8), rings=5)
        b.box((0.16, 0.05, 0.34), hair, "head", center=(0, hc.y - hr * 0.95, hc.z - 0.12), taper=0.6)
        # Cloak over the back.
        b.box((2 * p["shoulder_w"], 0.03, 0.75 * (L + T) * 0.6), cloth, "chest",
              center=(0, -p["torso_d"] - 0.03, L + T - 0.75 * (L + T) * 0.3), taper=0.7)
    if race == "orc":
        for s in (-1, 1):
            tusk = Matrix.Translation((s * 0.045, hc.y + hr * 0.8, hc.z - 0.05)) @ Matrix.Rotation(-0.5, 4, "X")
            b.cylinder(0.014, 0.0, 0.065, mats["tusk"], "head", tusk, 5)
            b.sphere(0.09, metal, "chest", center=(s * (p["shoulder_w"] + 0.02), 0, L + T + 0.02),
                     scale=(1.3, 1.1, 0.75), rings=5)
            b.cylinder(0.012, 0.0, 0.07, mats["tusk"], "chest",
                       Matrix.Translation((s * (p["shoulder_w"] + 0.05), 0, L + T + 0.07)), 5)
        b.box((0.05, hr * 1.6, 0.06), hair, "head", center=(0, hc.y - 0.01, hc.z + hr * 1.05))
        b.box((hr * 2.1, 0.05, 0.04), metal, "head", center=(0, hc.y + hr * 0.7, hc.z + 0.06))
    if race == "devil":
        for s in (-1, 1):
            horn = Matrix.Translation((s * hr * 0.55, hc.y + 0.01, hc.z + hr * 0.7)) @ \
                Matrix.Rotation(s * -0.5, 4, "Y") @ Matrix.Rotation(-0.25, 4, "X")
            b.cylinder(0.03, 0.0, 0.15, hair, "head", horn, 6)
            # Bat wings ride the wing bones: one membrane panel per segment.
            root = Vector(layout["wing_root." + ("l" if s < 0 else "r")][0])
            for seg in ("wing_root.", "wing_mid.", "wing_tip."):
                name = seg + ("l" if s < 0 else "r")
                h0, t0 = Vector(layout[name][0]), Vector(layout[name][1])
                low = Vector((h0.x + (t0.x - h0.x) * 0.3, h0.y - 0.01, root.z - 0.28))
                b.add([tuple(h0), tuple(t0), tuple(low)], [(0, 1, 2), (0, 2, 1)], mats["wing"], name)
                b.limb(h0, t0, 0.012, 0.008, hair, name, segments=5)
        # Tail from the hips, curling back.
        pts = [Vector((0, -p["torso_d"], L - 0.02)), Vector((0, -p["torso_d"] - 0.14, L - 0.2)),
               Vector((0, -p["torso_d"] - 0.3, L - 0.32)), Vector((0, -p["torso_d"] - 0.42, L - 0.26))]
        for k in range(3):
            b.limb(pts[k], pts[k + 1], 0.03 - 0.008 * k, 0.022 - 0.008 * k, mats["skin"], "hips", segments=6)
        b.cylinder(0.04, 0.0, 0.08, hair, "hips", Q.frame_along(pts[3], pts[3] + Vector((0, -0.05, 0.06)))[0], 4)
        # The team-coloured sash across the chest and the loincloth.
        b.box((0.1, 0.02, 0.34), cloth, "hips", center=(0, p["torso_d"] + 0.015, L - 0.12), taper=0.8)
        b.box((0.1, 0.02, 0.3), cloth, "hips", center=(0, -p["torso_d"] - 0.015, L - 0.1), taper=0.8)
        b.box((2 * p["torso_r"] * 1.05, 2 * p["torso_d"] * 1.05, 0.08), cloth, "chest",
              center=(0, 0, L + 0.75 * T))
    if race in ("aegis_marshal", "trailblazer"):
        crest = mats["crest"]
        if race == "aegis_marshal":
            b.sphere(hr * 1.12, metal, "head", center=(hc.x, hc.y, hc.z + 0.02), scale=(1.0, 1.05, 0.95), rings=6)
            b.box((hr * 2.0, 0.02, 0.025), mats["eye"], "head", center=(0, hc.y + hr * 1.1, hc.z + 0.01))
            b.box((0.035, hr * 2.0, 0.14), crest, "head", center=(0, hc.y - 0.02, hc.z + hr * 1.15), taper=0.4)
            for s in (-1, 1):
                b.sphere(0.1, metal, "chest", center=(s * (p["shoulder_w"] + 0.02), 0, L + T + 0.01),
                         scale=(1.25, 1.1, 0.7), rings=5)
            b.box((0.16, 0.02, 0.2), crest, "chest", center=(0, p["torso_d"] * 1.1 + 0.01, L + 0.7 * T), taper=0.5)
            b.box((2 * p["shoulder_w"], 0.025, 0.9), crest, "chest",
                  center=(0, -p["torso_d"] - 0.04, L + T - 0.45), taper=0.75)
        else:
            b.cylinder(hr * 1.6, hr * 0.9, 0.04, mats["leather"], "head",
                       Matrix.Translation((0, hc.y, hc.z + hr * 0.55)), 10)
            b.cylinder(hr * 0.9, hr * 0.5, 0.1, mats["leather"], "head",
                       Matrix.Translation((0, hc.y, hc.z + hr * 0.55 + 0.04)), 10)
            b.box((0.02, 0.1, 0.16), crest, "head", center=(hr * 0.7, hc.y - 0.03, hc.z + hr * 0.95), taper=0.3)
            b.box((2 * p["shoulder_w"] * 0.9, 0.03, 0.7), crest, "chest",
                  center=(0, -p["torso_d"] - 0.04, L + T - 0.35), taper=0.6)
            b.box((0.08, 0.08, 0.36), mats["leather"], "chest", center=(0.05, -p["torso_d"] - 0.08, L + 0.7 * T))


def frustum(b, bottom, bottom_size, top, top_size, mat, bone):
    """A six-sided block from a bottom rectangle to a top one (centres and x/y sizes)."""
    v = []
    for (cx, cy, cz), (sx, sy) in ((bottom, bottom_size), (top, top_size)):
        v += [(cx - sx / 2, cy - sy / 2, cz), (cx + sx / 2, cy - sy / 2, cz), (cx + sx / 2, cy + sy / 2, cz),
              (cx - sx / 2, cy + sy / 2, cz)]
    f = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)]
    b.add(v, f, mat, bone)


def dwarf_extras(b, p, mats, hc):
    """Iron helm, the beard that covers the chest, pauldrons and a brass-buckled belt."""
    hr, L, T, td = p["head_r"], p["leg"], p["torso"], p["torso_d"]
    beard, metal, trim = mats["hair"], mats["metal"], mats["trim"]
    # Helm: an iron dome over the brow, a brass rim and a nose guard.
    b.sphere(hr * 1.08, metal, "head", center=(hc.x, hc.y, hc.z + 0.035), scale=(1.0, 1.02, 0.86), rings=5)
    b.cylinder(hr * 1.1, hr * 1.1, 0.03, trim, "head", Matrix.Translation((0, hc.y, hc.z + 0.02)), 10, caps=False)
    b.box((0.024, 0.02, 0.07), metal, "head", center=(0, hc.y + hr * 1.08, hc.z - 0.005))
    # Beard: the jaw is hidden in it, and it falls to the belt in front of the chest, so that
    # it reads from the battlefield camera above as well as from the front.
    b.sphere(hr, beard, "head", center=(0, hc.y + hr * 0.12, hc.z - hr * 0.62), scale=(1.22, 1.08, 0.66))
    top_z, low_z = hc.z - hr * 0.45, L + 0.42 * T
    frustum(b, (0, td * 1.2 + 0.045, low_z), (hr * 1.05, 0.09), (0, hc.y + hr * 0.82, top_z), (hr * 2.3, hr * 0.66),
            beard, "head")
    # Hair of the same colour falls from under the helm down the back: the race reads
    # from behind too, where the beard is hidden.
    frustum(b, (0, -td * 0.9, L + 0.72 * T), (hr * 1.1, 0.07), (0, hc.y - hr * 0.82, hc.z - hr * 0.1),
            (hr * 1.7, hr * 0.5), beard, "head")
    # Its forked tip, in two braids with brass rings.
    for s in (-1, 1):
        tip = Vector((s * hr * 0.28, td * 1.2 + 0.05, low_z))
        b.limb(tip + Vector((0, 0, 0.01)), tip + Vector((s * 0.01, 0.015, -0.09)), 0.03, 0.012, beard, "head",
               segments=6)
        b.cylinder(0.034, 0.034, 0.022, trim, "head", Matrix.Translation(tip + Vector((0, 0.005, -0.03))), 6)
    # Moustache over the beard, swept out to both sides.
    for s in (-1, 1):
        frustum(b, (s * hr * 0.62, hc.y + hr * 0.96, hc.z - hr * 0.42), (hr * 0.5, 0.04),
                (s * hr * 0.18, hc.y + hr * 1.02, hc.z - hr * 0.12), (hr * 0.32, 0.04), beard, "head")
    for s in (-1, 1):
        b.sphere(0.085, metal, "chest", center=(s * p["shoulder_w"], 0, L + T + 0.01), scale=(1.3, 1.1, 0.7),
                 rings=5)
    b.cylinder(p["torso_r"] * 1.1, p["torso_r"] * 1.1, 0.075, mats["leather"], "spine",
               Matrix.Translation((0, 0, L + 0.1 * T)), 10, sy=td / p["torso_r"])
    b.box((0.1, 0.03, 0.085), trim, "spine", center=(0, td * 1.12, L + 0.1 * T + 0.037))


# ---- animation ----------------------------------------------------------------------

def mirror(pose):
    out = {}
    for name, v in pose.items():
        if name.endswith(".l"):
            name = name[:-2] + ".r"
        elif name.endswith(".r"):
            name = name[:-2] + ".l"
        if name == "hips_offset":
            out[name] = (-v[0], v[1], v[2])
        else:
            out[name] = (v[0], -v[1], -v[2])
    return out


def clip_keys(p):
    """Per clip: (frame count, [(frame, {bone: euler degrees | hips_offset: xyz})])."""
    drop = p["leg"] - 0.12
    walk0 = {"thigh.l": (26, 0, 0), "shin.l": (-6, 0, 0), "foot.l": (12, 0, 0), "thigh.r": (-20, 0, 0),
             "shin.r": (-24, 0, 0), "foot.r": (-14, 0, 0), "spine": (0, 0, 4), "upper_arm.l": (-14, 0, 0),
             "upper_arm.r": (8, 0, 0), "hips_offset": (0, 0, -0.02)}
    walk1 = {"thigh.l": (0, 0, 0), "shin.l": (-4, 0, 0), "thigh.r": (8, 0, 0), "shin.r": (-55, 0, 0),
             "foot.r": (10, 0, 0), "hips_offset": (0, 0, 0.012)}
    run0 = {"thigh.l": (48, 0, 0), "shin.l": (-18, 0, 0), "foot.l": (10, 0, 0), "thigh.r": (-30, 0, 0),
            "shin.r": (-40, 0, 0), "foot.r": (-25, 0, 0), "spine": (-14, 0, 7), "chest": (-4, 0, 0),
            "upper_arm.l": (-35, 0, 0), "lower_arm.l": (30, 0, 0), "upper_arm.r": (25, 0, 0),
            "hips_offset": (0, 0, -0.04)}
    run1 = {"thigh.l": (-5, 0, 0), "shin.l": (-10, 0, 0), "thigh.r": (20, 0, 0), "shin.r": (-95, 0, 0),
            "foot.r": (15, 0, 0), "spine": (-14, 0, 0), "chest": (-4, 0, 0), "hips_offset": (0, 0, 0.035)}
    ready = {}
    # Building: down on the heels, the left hand steadying the work, the right hammering twice.
    crouch = {"thigh.l": (38, 0, 0), "shin.l": (-70, 0, 0), "foot.l": (32, 0, 0), "thigh.r": (30, 0, 0),
              "shin.r": (-62, 0, 0), "foot.r": (32, 0, 0), "spine": (-20, 0, 0), "chest": (-8, 0, 0),
              "head": (12, 0, 0), "upper_arm.l": (38, 0, 0), "lower_arm.l": (-10, 0, 0),
              "hips_offset": (0, -0.04, -0.2 * p["leg"])}
    raised = dict(crouch, **{"upper_arm.r": (105, -10, 0), "lower_arm.r": (10, 0, 0), "chest": (-6, 0, -8)})
    struck = dict(crouch, **{"upper_arm.r": (28, 0, 0), "lower_arm.r": (-30, 0, 0), "chest": (-14, 0, 6),
                             "spine": (-24, 0, 0)})
    # Victory: both arms thrown up, with two little hops.
    arms_up = {"upper_arm.l": (150, -22, 0), "lower_arm.l": (-30, 0, -10), "upper_arm.r": (130, 22, 4),
               "lower_arm.r": (-50, 0, 0), "hand.r": (10, 0, 0), "spine": (6, 0, 0), "chest": (4, 0, 0),
               "head": (-12, 0, 0)}
    dip = dict(arms_up, **{"thigh.l": (20, 0, 0), "shin.l": (-36, 0, 0), "foot.l": (16, 0, 0),
                           "thigh.r": (20, 0, 0), "shin.r": (-36, 0, 0), "foot.r": (16, 0, 0),
                           "upper_arm.l": (140, -18, 0), "upper_arm.r": (120, 18, 4),
                           "hips_offset": (0, 0, -0.07 * p["leg"])})
    hop = dict(arms_up, **{"thigh.l": (4, 0, 0), "foot.l": (-20, 0, 0), "thigh.r": (4, 0, 0),
                           "foot.r": (-20, 0, 0), "upper_arm.l": (165, -26, 0), "upper_arm.r": (145, 26, 4),
                           "hips_offset": (0, 0, 0.09 * p["leg"])})
    return {
        "Idle_Armed": (48, [(0, ready),
                            (24, {"chest": (-3, 0, 0), "spine": (-1, 0, 0), "head": (3, 0, 0),
                                  "upper_arm.r": (4, 0, 0), "upper_arm.l": (4, 0, 0), "hips_offset": (0, 0, -0.008)}),
                            (48, ready)]),
        "Walking_Armed": (24, [(0, walk0), (6, walk1), (12, mirror(walk0)), (18, mirror(walk1)), (24, walk0)]),
        "Running_Armed": (16, [(0, run0), (4, run1), (8, mirror(run0)), (12, mirror(run1)), (16, run0)]),
        "1H_Melee_Attack_Chop": (24, [
            (0, ready),
            (8, {"upper_arm.r": (150, -20, 0), "lower_arm.r": (40, 0, 0), "chest": (0, 0, -22), "spine": (6, 0, 0),
                 "upper_arm.l": (20, 0, 0), "thigh.r": (-10, 0, 0), "head": (-4, 0, 0)}),
            (13, {"upper_arm.r": (30, -8, 0), "lower_arm.r": (-40, 0, 0), "chest": (0, 0, 26), "spine": (-22, 0, 0),
                  "thigh.r": (28, 0, 0), "shin.r": (-20, 0, 0), "thigh.l": (-12, 0, 0), "upper_arm.l": (-20, 0, 0),
                  "hips_offset": (0, 0.04, -0.05)}),
            (18, {"upper_arm.r": (10, 0, 0), "lower_arm.r": (-30, 0, 0), "chest": (0, 0, 16), "spine": (-14, 0, 0),
                  "thigh.r": (18, 0, 0), "shin.r": (-14, 0, 0), "hips_offset": (0, 0.03, -0.03)}),
            (24, ready)]),
        "Block": (18, [
            (0, ready),
            (5, {"upper_arm.l": (70, 15, 0), "lower_arm.l": (70, 0, -20), "chest": (-6, 0, 16), "spine": (-8, 0, 0),
                 "upper_arm.r": (-10, 0, 0), "thigh.l": (18, 0, 0), "shin.l": (-30, 0, 0), "thigh.r": (14, 0, 0),
                 "shin.r": (-30, 0, 0), "foot.l": (12, 0, 0), "foot.r": (16, 0, 0), "head": (-8, 0, 0),
                 "hips_offset": (0, 0, -0.06)}),
            (12, {"upper_arm.l": (72, 15, 0), "lower_arm.l": (72, 0, -20), "chest": (-6, 0, 14), "spine": (-10, 0, 0),
                  "upper_arm.r": (-10, 0, 0), "thigh.l": (20, 0, 0), "shin.l": (-32, 0, 0), "thigh.r": (16, 0, 0),
                  "shin.r": (-32, 0, 0), "foot.l": (12, 0, 0), "foot.r": (16, 0, 0), "head": (-8, 0, 0),
                  "hips_offset": (0, 0, -0.065)}),
            (18, ready)]),
        "Hit_A": (14, [
            (0, ready),
            (3, {"spine": (18, 0, -6), "chest": (10, 0, 0), "head": (22, 0, 8), "upper_arm.l": (-20, 20, 0),
                 "upper_arm.r": (-15, -20, 0), "thigh.l": (10, 0, 0), "shin.l": (-20, 0, 0),
                 "hips_offset": (0, -0.06, -0.02)}),
            (8, {"spine": (8, 0, -3), "chest": (4, 0, 0), "head": (8, 0, 3), "hips_offset": (0, -0.03, -0.01)}),
            (14, ready)]),
        "Death_A": (32, [
            (0, ready),
            (6, {"spine": (22, 0, 0), "head": (24, 0, 0), "thigh.l": (30, 0, 0), "shin.l": (-60, 0, 0),
                 "thigh.r": (26, 0, 0), "shin.r": (-55, 0, 0), "upper_arm.l": (-20, 30, 0),
                 "upper_arm.r": (-20, -30, 0), "hips_offset": (0, -0.05, -0.16 * drop)}),
            (16, {"hips": (50, 0, 0), "spine": (10, 0, 0), "head": (10, 0, 0), "thigh.l": (-10, 0, 0),
                  "shin.l": (-50, 0, 0), "thigh.r": (-14, 0, 0), "shin.r": (-40, 0, 0),
                  "upper_arm.l": (60, 50, 0), "upper_arm.r": (60, -50, 0), "hips_offset": (0, -0.2, -0.6 * drop)}),
            (26, {"hips": (88, 0, 0), "spine": (2, 0, 0), "head": (-8, 0, 12), "thigh.l": (-6, 0, 4),
                  "shin.l": (-16, 0, 0), "thigh.r": (-2, 0, -6), "shin.r": (-10, 0, 0),
                  "upper_arm.l": (80, 70, 0), "upper_arm.r": (80, -70, 0), "lower_arm.l": (20, 0, 0),
                  "lower_arm.r": (20, 0, 0), "hips_offset": (0, -0.25, -drop)}),
            (32, {"hips": (88, 0, 0), "spine": (2, 0, 0), "head": (-8, 0, 12), "thigh.l": (-6, 0, 4),
                  "shin.l": (-16, 0, 0), "thigh.r": (-2, 0, -6), "shin.r": (-10, 0, 0),
                  "upper_arm.l": (80, 70, 0), "upper_arm.r": (80, -70, 0), "lower_arm.l": (20, 0, 0),
                  "lower_arm.r": (20, 0, 0), "hips_offset": (0, -0.25, -drop)})]),
        "Interact": (40, [(0, ready), (8, raised), (13, struck), (20, raised), (25, struck), (32, crouch),
                          (40, ready)]),
        "Cheer": (40, [(0, ready), (6, arms_up), (11, dip), (16, hop), (21, dip), (26, hop), (32, arms_up),
                       (40, ready)]),
    }


def base_pose(p):
    """Armed ready stance that every clip adds its keys to, plus the race's posture."""
    hunch, stance = p["hunch"], p["stance"]
    pose = {"upper_arm.r": (22, 0, -4), "lower_arm.r": (58, 0, 0), "hand.r": (-10, 0, 0),
            "upper_arm.l": (12, 6, 0), "lower_arm.l": (38, 0, 10),
            "thigh.l": (5, stance, 0), "thigh.r": (5, -stance, 0), "shin.l": (-9, 0, 0), "shin.r": (-9, 0, 0),
            "foot.l": (4, -stance, 0), "foot.r": (4, stance, 0),
            "spine": (-hunch * 0.5, 0, 0), "chest": (-hunch * 0.5, 0, 0), "neck": (hunch * 0.6, 0, 0),
            "head": (hunch * 0.3, 0, 0)}
    return pose


def add3(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def animate(arm_obj, p, scale):
    arm = arm_obj.data
    rest = {b.name: b.matrix_local.to_quaternion() for b in arm.bones}
    base = base_pose(p)
    arm_obj.animation_data_create()
    for clip in CLIPS:
        frames, keys = clip_keys(p)[clip]
        action = bpy.data.actions.new(clip)
        action.use_fake_user = True
        arm_obj.animation_data.action = action
        bones = set(base)
        for _, k in keys:
            bones |= {n for n in k if n != "hips_offset"}
        for frame, k in keys:
            for name in sorted(bones):
                if name not in rest:
                    continue
                e = add3(base.get(name, (0, 0, 0)), k.get(name, (0, 0, 0)))
                world = Euler(tuple(math.radians(a) for a in e), "XYZ").to_quaternion()
                local = rest[name].inverted() @ world @ rest[name]
                pb = arm_obj.pose.bones[name]
                pb.rotation_mode = "QUATERNION"
                pb.rotation_quaternion = local
                pb.keyframe_insert("rotation_quaternion", frame=frame, group=name)
            off = Vector(k.get("hips_offset", (0, 0, 0))) * scale
            pb = arm_obj.pose.bones["hips"]
            pb.location = rest["hips"].inverted() @ off
            pb.keyframe_insert("location", frame=frame, group="hips")
        track = arm_obj.animation_data.nla_tracks.new()
        track.name = clip
        strip = track.strips.new(clip, 0, action)
        strip.name = clip
        arm_obj.animation_data.action = None
    for pb in arm_obj.pose.bones:
        pb.rotation_quaternion = (1, 0, 0, 0)
        pb.location = (0, 0, 0)
    bpy.context.scene.frame_start = 0
    bpy.context.scene.frame_end = 48


# ---- assembly -------------------------------------------------------------------------

def build_character(race, out_path, cloth_image):
    Q.reset_scene()
    p = RACES[race]
    raw = skeleton_layout(p, race)
    mats = race_materials(race)
    body = build_body(p, race, raw, mats, cloth_image)
    top = max(v[2] for v in body.verts)
    k = RACE_HEIGHT.get(race, BODY_HEIGHT) / top
    body.verts = [(v[0] * k, v[1] * k, v[2] * k) for v in body.verts]
    layout = scaled_layout(raw, k)
    arm_name = {"aegis_marshal": "AegisMarshalRig", "trailblazer": "TrailblazerRig"}.get(
        race, race.capitalize() + "RecruitRig")
    arm_obj = build_armature(layout, arm_name)
    mesh_obj = body.build(arm_name.replace("Rig", "Mesh"))
    mesh_obj.parent = arm_obj
    mod = mesh_obj.modifiers.new("Armature", "ARMATURE")
    mod.object = arm_obj
    # The weapon socket rides the weapon bone of the right hand.
    sock = Q.empty(WEAPON_SOCKET)
    sock.parent = arm_obj
    sock.parent_type = "BONE"
    sock.parent_bone = "socket_weapon_r"
    bpy.context.view_layer.update()
    sock.matrix_world = Matrix.Translation(layout["socket_weapon_r"][0])
    animate(arm_obj, p, k)
    Q.export_glb(out_path, animations=True)
    if race == "devil":
        glbtool.externalize_images(out_path, {"devilteamcolor_cloth": "devilteamcolor_cloth.png"})


def main():
    out_root = os.path.abspath(Q.args_after_dashes()[0])
    assets = os.path.join(out_root, "assets")
    only = set(Q.args_after_dashes()[1:])
    cloth = os.path.join(assets, "factions", "devil", "units", "recruit", "devilteamcolor_cloth.png")
    for race in ("human", "dwarf", "elf", "orc", "devil"):
        if not only or race in only:
            build_character(race, os.path.join(assets, "factions", race, "units", "recruit", "unit_body.glb"), cloth)
    for hero in ("aegis_marshal", "trailblazer"):
        if not only or hero in only:
            build_character(hero, os.path.join(assets, "heroes", hero, hero + ".glb"), cloth)


main()
