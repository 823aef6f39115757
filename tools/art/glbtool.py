"""Reads and writes GLB containers with the standard library (no Blender needed).

Used after export to turn an embedded image into a file beside the GLB, and by
the digest tools to look inside a GLB.
"""
import json
import struct

MAGIC = 0x46546C67
JSON_CHUNK = 0x4E4F534A
BIN_CHUNK = 0x004E4942


def read_glb(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, version, length = struct.unpack_from("<III", data, 0)
    if magic != MAGIC or version != 2:
        raise ValueError("%s is not a glTF 2.0 binary" % path)
    pos = 12
    doc = None
    binary = b""
    while pos < length:
        size, kind = struct.unpack_from("<II", data, pos)
        body = data[pos + 8:pos + 8 + size]
        if kind == JSON_CHUNK:
            doc = json.loads(body.decode("utf-8"))
        elif kind == BIN_CHUNK:
            binary = bytes(body)
        pos += 8 + size
    return doc, binary


def write_glb(path, doc, binary):
    text = json.dumps(doc, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
    text += b" " * ((4 - len(text) % 4) % 4)
    binary = binary + b"\0" * ((4 - len(binary) % 4) % 4)
    chunks = struct.pack("<II", len(text), JSON_CHUNK) + text
    if binary:
        chunks += struct.pack("<II", len(binary), BIN_CHUNK) + binary
    with open(path, "wb") as f:
        f.write(struct.pack("<III", MAGIC, 2, 12 + len(chunks)) + chunks)


def _drop_buffer_views(doc, binary, dropped):
    """Removes buffer views and compacts buffer 0, renumbering every reference."""
    views = doc.get("bufferViews", [])
    remap = {}
    kept = []
    out = bytearray()
    for i, view in enumerate(views):
        if i in dropped:
            continue
        start = view.get("byteOffset", 0)
        chunk = binary[start:start + view["byteLength"]]
        out += b"\0" * ((4 - len(out) % 4) % 4)
        view = dict(view)
        view["byteOffset"] = len(out)
        out += chunk
        remap[i] = len(kept)
        kept.append(view)
    doc["bufferViews"] = kept
    # Accessors of a dropped view are left for the caller to point elsewhere.
    for acc in doc.get("accessors", []):
        if acc.get("bufferView") in remap:
            acc["bufferView"] = remap[acc["bufferView"]]
    for img in doc.get("images", []):
        if "bufferView" in img:
            img["bufferView"] = remap[img["bufferView"]]
    if doc.get("buffers"):
        doc["buffers"][0]["byteLength"] = len(out)
    return bytes(out)


def externalize_images(path, uris):
    """Images named in `uris` (image name -> file name beside the GLB) are
    referenced by file instead of being embedded."""
    doc, binary = read_glb(path)
    dropped = set()
    for img in doc.get("images", []):
        uri = uris.get(img.get("name"))
        if uri is None:
            continue
        if "bufferView" in img:
            dropped.add(img.pop("bufferView"))
        img.pop("mimeType", None)
        img["uri"] = uri
    missing = set(uris) - {img.get("name") for img in doc.get("images", [])}
    if missing:
        raise ValueError("%s has no images %s" % (path, sorted(missing)))
    binary = _drop_buffer_views(doc, binary, dropped)
    write_glb(path, doc, binary)


def quantize_vertex_colors(path):
    """Stores float COLOR_0 attributes as normalised unsigned bytes: a quarter of
    the size, and weights in 0..1 need no more than 8 bits."""
    import array

    doc, binary = read_glb(path)
    converted = {}
    for mesh in doc.get("meshes", []):
        for prim in mesh["primitives"]:
            index = prim["attributes"].get("COLOR_0")
            if index is None or index in converted:
                continue
            acc = doc["accessors"][index]
            if acc["componentType"] != 5126:
                continue
            view = doc["bufferViews"][acc["bufferView"]]
            start = view.get("byteOffset", 0) + acc.get("byteOffset", 0)
            width = {"VEC3": 3, "VEC4": 4}[acc["type"]]
            floats = array.array("f")
            floats.frombytes(binary[start:start + 4 * width * acc["count"]])
            data = bytes(min(255, max(0, int(round(v * 255.0)))) for v in floats)
            converted[index] = (acc["bufferView"], data)
    if not converted:
        return
    binary = _drop_buffer_views(doc, binary, {v for v, _ in converted.values()})
    out = bytearray(binary)
    for index, (_, data) in sorted(converted.items()):
        out += b"\0" * ((4 - len(out) % 4) % 4)
        doc["bufferViews"].append({"buffer": 0, "byteOffset": len(out), "byteLength": len(data)})
        out += data
        acc = doc["accessors"][index]
        acc["bufferView"] = len(doc["bufferViews"]) - 1
        acc["componentType"] = 5121
        acc["normalized"] = True
        acc.pop("byteOffset", None)
    doc["buffers"][0]["byteLength"] = len(out)
    write_glb(path, doc, bytes(out))
