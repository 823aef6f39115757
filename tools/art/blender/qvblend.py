"""Shared helpers of our Blender generator scripts: an empty scene, materials,
low-poly primitives gathered into one mesh per part, and a byte-stable GLB export.

Everything is built from numbers in these scripts; nothing is read from outside
but our own generated textures.
"""
import math
import os
import sys

import bpy
from mathutils import Matrix, Quaternion, Vector

FPS = 24


def args_after_dashes():
    return sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []


def reset_scene():
    """A truly empty file: no default cube, camera or light, fixed frame rate."""
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.fps = FPS
    scene.render.fps_base = 1.0
    scene.frame_start = 0
    scene.frame_end = 0
    return scene


# ---- materials ----------------------------------------------------------------

def material(name, color, roughness=0.8, metallic=0.0, emission=None, image=None, alpha=None):
    mat = bpy.data.materials.get(name)
    if mat is not None:
        return mat
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    nodes = mat.node_tree.nodes
    bsdf = nodes.get("Principled BSDF")
    bsdf.inputs["Base Color"].default_value = (color[0], color[1], color[2], 1.0)
    bsdf.inputs["Roughness"].default_value = roughness
    bsdf.inputs["Metallic"].default_value = metallic
    if emission is not None:
        bsdf.inputs["Emission"].default_value = (emission[0], emission[1], emission[2], 1.0)
        bsdf.inputs["Emission Strength"].default_value = emission[3] if len(emission) > 3 else 1.0
    if alpha is not None:
        bsdf.inputs["Alpha"].default_value = alpha
        mat.blend_method = "BLEND"
    if image is not None:
        img = bpy.data.images.load(image, check_existing=True)
        tex = nodes.new("ShaderNodeTexImage")
        tex.image = img
        tex.interpolation = "Linear"
        mat.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
    mat.diffuse_color = (color[0], color[1], color[2], 1.0)
    return mat


# ---- geometry -------------------------------------------------------------------

def frame_along(a, b):
    """Matrix whose local +Z runs from point a to point b (length |b - a|)."""
    a = Vector(a)
    b = Vector(b)
    d = b - a
    q = d.normalized().to_track_quat("Z", "Y") if d.length > 1e-9 else Quaternion()
    return Matrix.Translation(a) @ q.to_matrix().to_4x4(), d.length


class Builder:
    """Collects faces of many primitives into one mesh, each vertex bound to one
    bone (or none) and each face to one material slot."""

    def __init__(self):
        self.verts = []
        self.groups = []
        self.faces = []
        self.face_mats = []
        self.mats = []

    def _mat_index(self, mat):
        if mat not in self.mats:
            self.mats.append(mat)
        return self.mats.index(mat)

    def add(self, verts, faces, mat, bone=None, xf=None):
        base = len(self.verts)
        m = xf if xf is not None else Matrix()
        for v in verts:
            self.verts.append(tuple(m @ Vector(v)))
            self.groups.append(bone)
        mi = self._mat_index(mat)
        for f in faces:
            self.faces.append(tuple(base + i for i in f))
            self.face_mats.append(mi)

    # Primitives, built around their own origin, then moved by xf.
    def box(self, size, mat, bone=None, xf=None, center=(0, 0, 0), taper=1.0):
        sx, sy, sz = size[0] / 2, size[1] / 2, size[2] / 2
        cx, cy, cz = center
        t = taper
        v = [(cx - sx, cy - sy, cz - sz), (cx + sx, cy - sy, cz - sz), (cx + sx, cy + sy, cz - sz),
             (cx - sx, cy + sy, cz - sz), (cx - sx * t, cy - sy * t, cz + sz), (cx + sx * t, cy - sy * t, cz + sz),
             (cx + sx * t, cy + sy * t, cz + sz), (cx - sx * t, cy + sy * t, cz + sz)]
        f = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)]
        self.add(v, f, mat, bone, xf)

    def cylinder(self, r1, r2, height, mat, bone=None, xf=None, segments=8, caps=True, sx=1.0, sy=1.0,
                 z0=0.0, phase=0.0):
        v = []
        for ring, (r, z) in enumerate(((r1, z0), (r2, z0 + height))):
            for i in range(segments):
                a = 2 * math.pi * i / segments + phase
                v.append((math.cos(a) * r * sx, math.sin(a) * r * sy, z))
        f = [(i, (i + 1) % segments, segments + (i + 1) % segments, segments + i) for i in range(segments)]
        if caps:
            f.append(tuple(reversed(range(segments))))
            if r2 > 1e-6:
                f.append(tuple(segments + i for i in range(segments)))
        if r2 <= 1e-6:
            # A cone: collapse the top ring into one apex.
            v = v[:segments] + [(0.0, 0.0, z0 + height)]
            f = [(i, (i + 1) % segments, segments) for i in range(segments)]
            if caps:
                f.append(tuple(reversed(range(segments))))
        self.add(v, f, mat, bone, xf)

    def limb(self, a, b, r1, r2, mat, bone=None, segments=8, sx=1.0, sy=1.0, overlap=0.0):
        m, length = frame_along(a, b)
        self.cylinder(r1, r2, length + 2 * overlap, mat, bone, m, segments, True, sx, sy, z0=-overlap)

    def sphere(self, radius, mat, bone=None, xf=None, segments=10, rings=7, scale=(1, 1, 1), center=(0, 0, 0)):
        v = [(center[0], center[1], center[2] - radius * scale[2])]
        for j in range(1, rings):
            phi = math.pi * j / rings - math.pi / 2
            for i in range(segments):
                a = 2 * math.pi * i / segments
                v.append((center[0] + math.cos(phi) * math.cos(a) * radius * scale[0],
                          center[1] + math.cos(phi) * math.sin(a) * radius * scale[1],
                          center[2] + math.sin(phi) * radius * scale[2]))
        v.append((center[0], center[1], center[2] + radius * scale[2]))
        top = len(v) - 1
        f = [(0, 1 + (i + 1) % segments, 1 + i) for i in range(segments)]
        for j in range(rings - 2):
            r0 = 1 + j * segments
            r1 = r0 + segments
            for i in range(segments):
                f.append((r0 + i, r0 + (i + 1) % segments, r1 + (i + 1) % segments, r1 + i))
        last = 1 + (rings - 2) * segments
        f += [(last + i, last + (i + 1) % segments, top) for i in range(segments)]
        self.add(v, f, mat, bone, xf)

    def prism(self, width, depth, height, mat, bone=None, xf=None, center=(0, 0, 0)):
        """A gable roof: triangle across x, run along y."""
        w, d, h = width / 2, depth / 2, height
        cx, cy, cz = center
        v = [(cx - w, cy - d, cz), (cx + w, cy - d, cz), (cx, cy - d, cz + h),
             (cx - w, cy + d, cz), (cx + w, cy + d, cz), (cx, cy + d, cz + h)]
        f = [(0, 2, 1), (3, 4, 5), (0, 1, 4, 3), (1, 2, 5, 4), (2, 0, 3, 5)]
        self.add(v, f, mat, bone, xf)

    def build(self, name, smooth=False):
        mesh = bpy.data.meshes.new(name)
        mesh.from_pydata(self.verts, [], self.faces)
        for m in self.mats:
            mesh.materials.append(m)
        for poly, mi in zip(mesh.polygons, self.face_mats):
            poly.material_index = mi
            poly.use_smooth = smooth
        mesh.validate(clean_customdata=False)
        mesh.update()
        obj = bpy.data.objects.new(name, mesh)
        bpy.context.scene.collection.objects.link(obj)
        names = sorted({g for g in self.groups if g is not None})
        vgs = {n: obj.vertex_groups.new(name=n) for n in names}
        for i, g in enumerate(self.groups):
            if g is not None:
                vgs[g].add([i], 1.0, "REPLACE")
        return obj


def empty(name, location=(0, 0, 0), parent=None):
    obj = bpy.data.objects.new(name, None)
    obj.empty_display_size = 0.1
    bpy.context.scene.collection.objects.link(obj)
    if parent is not None:
        obj.parent = parent
    obj.location = location
    return obj


def parent_keep(child, parent):
    world = child.matrix_world.copy()
    child.parent = parent
    child.matrix_world = world


# ---- export -----------------------------------------------------------------------

def export_glb(path, animations=False, colors=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    bpy.context.view_layer.update()
    bpy.ops.export_scene.gltf(
        filepath=path,
        export_format="GLB",
        export_copyright="",
        export_image_format="AUTO",
        export_texcoords=True,
        export_normals=True,
        export_tangents=False,
        export_materials="EXPORT",
        export_colors=colors,
        export_attributes=False,
        export_cameras=False,
        export_lights=False,
        export_extras=False,
        export_yup=True,
        export_apply=False,
        export_animations=animations,
        export_frame_range=False,
        export_frame_step=1,
        export_force_sampling=True,
        export_nla_strips=True,
        export_def_bones=False,
        export_optimize_animation_size=False,
        export_anim_single_armature=True,
        export_reset_pose_bones=True,
        export_current_frame=False,
        export_skins=True,
        export_all_influences=False,
        export_morph=False,
        use_selection=False,
        use_visible=False,
    )
