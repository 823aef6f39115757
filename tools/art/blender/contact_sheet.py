"""Renders a contact sheet of the generated GLBs (read back through Blender's own
glTF importer, so the sheet also shows that the files load).

usage: blender -b --factory-startup --python-exit-code 1 --python contact_sheet.py -- ASSET_ROOT MODE OUT_PNG [SAMPLES]
       blender ... --python contact_sheet.py -- TOP_PNG BOTTOM_PNG compose OUT_PNG
MODE "bodies": every unit and hero body in every clip; "structures": every
structure of every faction folder in each damage state; "gear": one race's gear
in every slot at tiers 0, 5 and 10.
"""
import math
import os
import sys

import bpy
import numpy
from mathutils import Vector

# Blender 3.4's glTF importer still names numpy.bool, which numpy 1.24 removed.
if not hasattr(numpy, "bool"):
    numpy.bool = bool

# No __pycache__ folders in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qvblend as Q  # noqa: E402

CLIPS = ("Idle_Armed", "Walking_Armed", "Running_Armed", "1H_Melee_Attack_Chop", "Block", "Hit_A", "Death_A",
         "Interact", "Cheer")
# The frame of each clip that reads best as a still.
CLIP_FRAME = {"Idle_Armed": 0, "Walking_Armed": 0, "Running_Armed": 0, "1H_Melee_Attack_Chop": 9,
              "Block": 8, "Hit_A": 3, "Death_A": 32, "Interact": 8, "Cheer": 16}
BODIES = [("human", "assets/factions/human/units/recruit/unit_body.glb"),
          ("dwarf", "assets/factions/dwarf/units/recruit/unit_body.glb"),
          ("elf", "assets/factions/elf/units/recruit/unit_body.glb"),
          ("orc", "assets/factions/orc/units/recruit/unit_body.glb"),
          ("devil", "assets/factions/devil/units/recruit/unit_body.glb"),
          ("aegis_marshal", "assets/heroes/aegis_marshal/aegis_marshal.glb"),
          ("trailblazer", "assets/heroes/trailblazer/trailblazer.glb")]
FACTION_FOLDERS = ("human", "dwarf", "elf", "orc")
STRUCTURES = ("kvx_garage", "low_barricade", "defense_tower")
STATES = ("", "_damaged", "_critical")


def import_glb(path):
    before = set(bpy.data.objects)
    bpy.ops.import_scene.gltf(filepath=path)
    new = [o for o in bpy.data.objects if o not in before]
    roots = [o for o in new if o.parent is None or o.parent not in new]
    return new, roots


def move(roots, offset, turn=0.0):
    for r in roots:
        r.rotation_mode = "XYZ"
        r.rotation_euler.z += turn
        r.location = Vector(r.location) + Vector(offset)


def pose_at(objs, clip, frame):
    """Bakes one frame of a clip into the armature's rest-free pose and drops the
    animation, so that other instances can show other clips in the same render."""
    scene = bpy.context.scene
    for o in objs:
        if o.type != "ARMATURE" or o.animation_data is None:
            continue
        action = None
        for a in bpy.data.actions:
            if a.name == clip or a.name.startswith(clip + "_"):
                action = a
                break
        if action is None:
            raise RuntimeError("clip %s not found" % clip)
        for t in list(o.animation_data.nla_tracks):
            o.animation_data.nla_tracks.remove(t)
        o.animation_data.action = action
        scene.frame_set(frame)
        baked = {pb.name: pb.matrix_basis.copy() for pb in o.pose.bones}
        o.animation_data.action = None
        for pb in o.pose.bones:
            pb.matrix_basis = baked[pb.name]


def label(text, location, size, flat=False):
    curve = bpy.data.curves.new("label", "FONT")
    curve.body = text
    curve.size = size
    curve.align_x = "CENTER"
    obj = bpy.data.objects.new("label", curve)
    bpy.context.scene.collection.objects.link(obj)
    obj.location = location
    # Upright and facing the bodies' camera, or lying flat on the floor.
    obj.rotation_euler = (0, 0, 0) if flat else (math.radians(90), 0, math.radians(180))
    obj.data.materials.append(Q.material("LabelInk", (0.02, 0.02, 0.03), 0.9))
    # Labels are flat ink, not objects in the scene: a label that cast a shadow or
    # showed in a reflection would print a faint skewed copy of itself on the floor.
    obj.visible_shadow = False
    obj.visible_glossy = False
    return obj


def setup_render(width, height, samples, center, ortho_scale, cam_dist, direction=None, floor_drop=0.0):
    scene = bpy.context.scene
    scene.render.engine = "CYCLES"
    scene.cycles.samples = samples
    scene.cycles.use_denoising = False
    scene.render.resolution_x = width
    scene.render.resolution_y = height
    scene.render.resolution_percentage = 100
    scene.render.film_transparent = False
    world = bpy.data.worlds.new("Sky")
    world.use_nodes = True
    world.node_tree.nodes["Background"].inputs["Color"].default_value = (0.78, 0.8, 0.84, 1.0)
    world.node_tree.nodes["Background"].inputs["Strength"].default_value = 0.9
    scene.world = world
    cam_data = bpy.data.cameras.new("Cam")
    cam_data.type = "ORTHO"
    cam_data.ortho_scale = ortho_scale
    cam = bpy.data.objects.new("Cam", cam_data)
    scene.collection.objects.link(cam)
    # A three-quarter view from the front (the bodies face Blender +Y... the
    # importer turns glTF -Z into Blender +Y), slightly from above.
    direction = (direction or Vector((0.0, 1.0, 0.78))).normalized()
    cam.location = Vector(center) + direction * cam_dist
    cam.rotation_euler = (-direction).to_track_quat("-Z", "Y").to_euler()
    scene.camera = cam
    sun_data = bpy.data.lights.new("Sun", "SUN")
    sun_data.energy = 3.2
    sun = bpy.data.objects.new("Sun", sun_data)
    sun.rotation_euler = (math.radians(40), math.radians(15), math.radians(150))
    scene.collection.objects.link(sun)
    # floor_drop lowers the floor under a camera that looks at it almost edge-on.
    size = 400 + 20 * floor_drop
    ground = Q.Builder()
    ground.box((size, size, 0.02), Q.material("Floor", (0.55, 0.57, 0.5), 0.95), center=(0, 0, -0.011 - floor_drop))
    ground.build("Floor")


def bodies(root, out, samples):
    Q.reset_scene()
    dx, dy = 1.9, 4.2
    n = len(BODIES)
    for r, (name, rel) in enumerate(BODIES):
        # The first body stands farthest back, at the top of the picture.
        y = -(n - 1 - r) * dy
        for c, clip in enumerate(CLIPS):
            objs, roots = import_glb(os.path.join(root, rel))
            pose_at(objs, clip, CLIP_FRAME[clip])
            # The camera looks at the bodies' front (+Y), so columns run towards -X;
            # a quarter turn of 35 degrees shows the poses in three-quarter view.
            move(roots, (-c * dx, y, 0), turn=math.radians(35))
        label(name, (1.8, y, 0.6), 0.34)
    for c, clip in enumerate(CLIPS):
        label(clip, (-c * dx, -(n - 1) * dy - 1.6, 2.0), 0.2)
    center = (-(len(CLIPS) - 1) * dx / 2 + 1.0, -(n - 1) * dy / 2, 1.2)
    # As wide as the clips need; as tall as the seven rows.
    width = dx * len(CLIPS) + 2.0
    setup_render(1800, int(1800 * 14.0 / width), samples, center, width, 60.0, Vector((0.0, 1.0, 0.36)))
    bpy.context.scene.render.filepath = out
    bpy.ops.render.render(write_still=True)


def structures(root, out, samples):
    Q.reset_scene()
    dx, dy, gap = 10.0, 10.0, 6.0
    scale = {"kvx_garage": 1.0, "low_barricade": 3.0, "defense_tower": 1.2}
    for fi, faction in enumerate(FACTION_FOLDERS):
        bc, br = fi % 2, fi // 2
        for ai, asset in enumerate(STRUCTURES):
            row = br * 3 + ai
            y = (5 - row) * dy + (1 - br) * gap
            for si, state in enumerate(STATES):
                x = (bc * 3 + si) * dx + bc * gap
                rel = "assets/map_creator/kvx_2026_concept_v1/%s/%s%s.glb" % (faction, asset, state)
                objs, roots = import_glb(os.path.join(root, rel))
                for o in roots:
                    o.scale = (scale[asset],) * 3
                move(roots, (x, y, 0))
            note = " (x3)" if asset == "low_barricade" else ""
            label("%s\n%s%s" % (faction.upper(), asset, note), ((bc * 3 - 0.5) * dx + bc * gap - 3.2, y - 2.5, 0.05),
                  0.9, flat=True)
    for bc in range(2):
        for si, state in enumerate(("healthy", "damaged", "critical")):
            label(state, ((bc * 3 + si) * dx + bc * gap, 6 * dy + gap + 0.5, 0.05), 1.4, flat=True)
    center = (2.5 * dx + gap / 2 - 2.7, 2.5 * dy + gap / 2 + 3.0, 0.0)
    setup_render(1800, 1500, samples, center, 76.0, 300.0, Vector((0.0, -1.0, 1.05)))
    bpy.context.scene.render.filepath = out
    bpy.ops.render.render(write_still=True)


GEAR_RACE = "human"
GEAR_SLOTS = (("weapon", 10), ("shield", 10), ("helm", 10), ("armor", 10), ("wings", 5))
GEAR_TIERS = (0, 5, 10)
# The size each piece is worn at: the equipment fits scale weapons, shields and helmets down.
# Wings are shown at half that, so that neighbours do not overlap.
WORN = {"weapon": 0.82, "shield": 0.38, "helm": 0.18, "armor": 1.0, "wings": 0.5}


def gear(root, out, samples):
    Q.reset_scene()
    dx, dz = 1.6, 1.25
    for r, (slot, top) in enumerate(GEAR_SLOTS):
        z = (len(GEAR_SLOTS) - 1 - r) * dz
        for c, tier in enumerate(GEAR_TIERS):
            shown = min(tier, top)
            rel = "assets/factions/%s/gear/%s/%s_%s_t%02d.glb" % (GEAR_RACE, slot, GEAR_RACE, slot, shown)
            if not os.path.exists(os.path.join(root, rel)):
                label("none", (-c * dx, 0, z + 0.2), 0.16)
                continue
            _, roots = import_glb(os.path.join(root, rel))
            for o in roots:
                o.scale = (WORN[slot] * 1.6,) * 3
                # Weapons lie along glTF +Z: stand them up.
                if slot == "weapon":
                    o.rotation_mode = "XYZ"
                    o.rotation_euler.x = math.radians(-90)
            move(roots, (-c * dx, 0, z + (0.1 if slot == "weapon" else 0.45)))
        label(slot, (1.6, 0, z + 0.3), 0.22)
    for c, tier in enumerate(GEAR_TIERS):
        label("T%d" % tier, (-c * dx, 0, len(GEAR_SLOTS) * dz + 0.35), 0.26)
    label("%s gear" % GEAR_RACE, (1.6, 0, len(GEAR_SLOTS) * dz + 0.35), 0.26)
    center = (-dx + 0.5, 0, len(GEAR_SLOTS) * dz / 2 + 0.1)
    # The pieces hang in a grid, seen almost level. A floor just under them would
    # show each piece's shadow, squashed by the flat view, as a grey streak across
    # the lower rows; far below, the floor is still the backdrop but the shadows
    # fall well outside the picture.
    setup_render(1800, 1800, samples, center, 8.4, 40.0, Vector((0.0, 1.0, 0.12)), floor_drop=60.0)
    bpy.context.scene.render.filepath = out
    bpy.ops.render.render(write_still=True)


def compose(top, bottom, out):
    """Stacks the two sheets into one picture."""
    a = bpy.data.images.load(top)
    b = bpy.data.images.load(bottom)
    w = a.size[0]
    if b.size[0] != w:
        raise RuntimeError("sheets differ in width")
    ha, hb = a.size[1], b.size[1]
    img = bpy.data.images.new("sheet", w, ha + hb)
    # Blender stores rows bottom-up: the lower sheet comes first.
    img.pixels = list(b.pixels) + list(a.pixels)
    # The sheets are already display colours: save them without a second tone map.
    bpy.context.scene.view_settings.view_transform = "Standard"
    bpy.context.scene.view_settings.look = "None"
    settings = bpy.context.scene.render.image_settings
    settings.file_format = "PNG"
    settings.color_mode = "RGB"
    settings.compression = 100
    img.save_render(out)


def main():
    args = Q.args_after_dashes()
    if args[2] == "compose":
        compose(os.path.abspath(args[0]), os.path.abspath(args[1]), os.path.abspath(args[3]))
        return
    root, mode, out = os.path.abspath(args[0]), args[1], os.path.abspath(args[2])
    samples = int(args[3]) if len(args) > 3 else 24
    if mode == "bodies":
        bodies(root, out, samples)
    elif mode == "gear":
        gear(root, out, samples)
    else:
        structures(root, out, samples)


main()
