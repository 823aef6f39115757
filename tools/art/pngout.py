"""Byte-stable PNG writing and tileable noise for the texture generator.

Only the standard library: the same input always gives the same bytes, so the
packaged textures can be checked against their digests.
"""
import math
import struct
import zlib


def write_png(path, width, height, rows, channels):
    """rows: list of bytearrays, each width * channels bytes (8 bits a sample)."""
    color_type = {1: 0, 3: 2, 4: 6}[channels]
    raw = bytearray()
    for row in rows:
        raw.append(0)  # no filter: fixed bytes, and noise gains little from filters
        raw.extend(row)

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0)
    blob = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    blob += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(blob)


def hash32(x, y, seed):
    """Integer lattice hash in 0..1 (a fixed mixer, never Python's hash())."""
    h = (x * 374761393 + y * 668265263 + seed * 1442695041) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    h ^= h >> 16
    return h / 4294967295.0


class Field:
    """A square scalar field of size n with wrap-around sampling."""

    def __init__(self, n, values=None):
        self.n = n
        self.v = values if values is not None else [0.0] * (n * n)

    def at(self, x, y):
        n = self.n
        return self.v[(y % n) * n + (x % n)]

    def normalized(self):
        lo = min(self.v)
        hi = max(self.v)
        span = hi - lo if hi > lo else 1.0
        return Field(self.n, [(a - lo) / span for a in self.v])


def value_noise(n, period, seed):
    """Smooth periodic value noise: `period` lattice cells across the tile."""
    lattice = [hash32(i, j, seed) for j in range(period) for i in range(period)]
    out = [0.0] * (n * n)
    cell = n / period
    for y in range(n):
        fy = y / cell
        j0 = int(fy)
        ty = fy - j0
        ty = ty * ty * (3.0 - 2.0 * ty)
        j0 %= period
        j1 = (j0 + 1) % period
        for x in range(n):
            fx = x / cell
            i0 = int(fx)
            tx = fx - i0
            tx = tx * tx * (3.0 - 2.0 * tx)
            i0 %= period
            i1 = (i0 + 1) % period
            a = lattice[j0 * period + i0]
            b = lattice[j0 * period + i1]
            c = lattice[j1 * period + i0]
            d = lattice[j1 * period + i1]
            top = a + (b - a) * tx
            bottom = c + (d - c) * tx
            out[y * n + x] = top + (bottom - top) * ty
    return Field(n, out)


def fbm(n, base_period, octaves, seed, gain=0.5):
    acc = [0.0] * (n * n)
    amp = 1.0
    period = base_period
    for o in range(octaves):
        layer = value_noise(n, period, seed + 101 * o)
        for i, a in enumerate(layer.v):
            acc[i] += a * amp
        amp *= gain
        period *= 2
        if period > n:
            break
    return Field(n, acc).normalized()


def cells(n, count, seed):
    """Periodic Worley distance field (nearest feature point), normalised 0..1,
    and the id of the nearest point: stones, pebbles, leaf clumps."""
    points = []
    for k in range(count):
        points.append((hash32(k, 17, seed) * n, hash32(k, 29, seed) * n))
    dist = [0.0] * (n * n)
    ident = [0] * (n * n)
    # Bucket points on a coarse grid so each pixel tests only its neighbourhood.
    g = max(1, int(math.sqrt(count) / 2))
    size = n / g
    buckets = [[] for _ in range(g * g)]
    for k, (px, py) in enumerate(points):
        buckets[int(py / size) % g * g + int(px / size) % g].append(k)
    for y in range(n):
        by = int(y / size)
        for x in range(n):
            bx = int(x / size)
            best = 1e18
            best_k = 0
            for dj in (-1, 0, 1):
                for di in (-1, 0, 1):
                    for k in buckets[((by + dj) % g) * g + (bx + di) % g]:
                        px, py = points[k]
                        dx = abs(x - px)
                        dy = abs(y - py)
                        dx = min(dx, n - dx)
                        dy = min(dy, n - dy)
                        d = dx * dx + dy * dy
                        if d < best:
                            best = d
                            best_k = k
            dist[y * n + x] = math.sqrt(best)
            ident[y * n + x] = best_k
    return Field(n, dist).normalized(), ident


def to_byte(a):
    a = int(round(a * 255.0))
    return 0 if a < 0 else 255 if a > 255 else a


def gray_rows(field, fn=lambda a: a):
    n = field.n
    rows = []
    for y in range(n):
        row = bytearray(n)
        for x in range(n):
            row[x] = to_byte(fn(field.v[y * n + x]))
        rows.append(row)
    return rows


def normal_rows(height, strength):
    """Tangent-space normal map (OpenGL convention, +Y up) from a height field."""
    n = height.n
    rows = []
    for y in range(n):
        row = bytearray(n * 3)
        for x in range(n):
            dx = (height.at(x + 1, y) - height.at(x - 1, y)) * strength
            dy = (height.at(x, y + 1) - height.at(x, y - 1)) * strength
            nx, ny, nz = -dx, dy, 1.0
            inv = 1.0 / math.sqrt(nx * nx + ny * ny + nz * nz)
            row[3 * x] = to_byte(nx * inv * 0.5 + 0.5)
            row[3 * x + 1] = to_byte(ny * inv * 0.5 + 0.5)
            row[3 * x + 2] = to_byte(nz * inv * 0.5 + 0.5)
        rows.append(row)
    return rows


def ao_field(height, radius=3):
    """Cheap cavity term: how far a texel sits below the mean of its neighbours."""
    n = height.n
    out = [0.0] * (n * n)
    for y in range(n):
        for x in range(n):
            s = 0.0
            for d in range(1, radius + 1):
                s += height.at(x + d, y) + height.at(x - d, y) + height.at(x, y + d) + height.at(x, y - d)
            mean = s / (4 * radius)
            out[y * n + x] = 1.0 - max(0.0, mean - height.v[y * n + x]) * 2.2
    return Field(n, out)


def lerp(a, b, t):
    return a + (b - a) * t


def mix3(c0, c1, t):
    return (lerp(c0[0], c1[0], t), lerp(c0[1], c1[1], t), lerp(c0[2], c1[2], t))


def ramp(stops, t):
    """Colour ramp: stops is a sorted list of (position, (r, g, b))."""
    if t <= stops[0][0]:
        return stops[0][1]
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            return mix3(c0, c1, (t - p0) / (p1 - p0) if p1 > p0 else 0.0)
    return stops[-1][1]


def rgb_rows(n, fn):
    rows = []
    for y in range(n):
        row = bytearray(n * 3)
        for x in range(n):
            r, g, b = fn(x, y)
            row[3 * x] = to_byte(r)
            row[3 * x + 1] = to_byte(g)
            row[3 * x + 2] = to_byte(b)
        rows.append(row)
    return rows
