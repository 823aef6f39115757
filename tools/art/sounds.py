#!/usr/bin/env python3
"""Synthesises every packaged sound: one-shots, the ambience loop and the music loop.

usage: sounds.py OUT_ROOT   (writes OUT_ROOT/assets/audio/...)

Wave files are written directly; Ogg Vorbis files are encoded by oggenc with a
fixed stream serial so that the bytes repeat. All noise comes from our own
seeded generator, never from the clock.
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 22050
TAU = 2.0 * math.pi


class Rng:
    """32-bit xorshift: the same seed gives the same noise on every run."""

    def __init__(self, seed):
        self.s = (seed * 2654435761 + 1) & 0xFFFFFFFF or 1

    def next(self):
        s = self.s
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.s = s
        return s / 4294967295.0

    def noise(self, n):
        return [self.next() * 2.0 - 1.0 for _ in range(n)]


def silence(seconds):
    return [0.0] * int(round(seconds * RATE))


def env_exp(n, decay, attack=0.002):
    a = max(1, int(attack * RATE))
    return [(i / a if i < a else 1.0) * math.exp(-(i / RATE) / decay) for i in range(n)]


def tone(freq, seconds, decay, phase=0.0, sweep_to=None):
    n = int(round(seconds * RATE))
    out = []
    ph = phase
    for i in range(n):
        f = freq if sweep_to is None else freq * (sweep_to / freq) ** (i / n)
        ph += TAU * f / RATE
        out.append(math.sin(ph))
    e = env_exp(n, decay)
    return [a * b for a, b in zip(out, e)]


def lowpass(x, cutoff):
    a = 1.0 - math.exp(-TAU * cutoff / RATE)
    y = 0.0
    out = []
    for v in x:
        y += a * (v - y)
        out.append(y)
    return out


def bandpass(x, centre, q, centre_to=None):
    """RBJ band-pass biquad, optionally sweeping its centre (whooshes)."""
    out = []
    x1 = x2 = y1 = y2 = 0.0
    n = len(x)
    for i, v in enumerate(x):
        f = centre if centre_to is None else centre * (centre_to / centre) ** (i / max(1, n - 1))
        w = TAU * f / RATE
        alpha = math.sin(w) / (2.0 * q)
        b0 = alpha
        b2 = -alpha
        a0 = 1.0 + alpha
        a1 = -2.0 * math.cos(w)
        a2 = 1.0 - alpha
        y = (b0 * v + b2 * x2 - a1 * y1 - a2 * y2) / a0
        x2, x1 = x1, v
        y2, y1 = y1, y
        out.append(y)
    return out


def mix(*parts):
    n = max(len(p) for p, _ in parts)
    out = [0.0] * n
    for p, gain in parts:
        for i, v in enumerate(p):
            out[i] += v * gain
    return out


def shaped_noise(rng, seconds, decay, cutoff, attack=0.001):
    n = int(round(seconds * RATE))
    e = env_exp(n, decay, attack)
    return [a * b for a, b in zip(lowpass(rng.noise(n), cutoff), e)]


def partials(f0, ratios, seconds, decays, gains):
    return mix(*[(tone(f0 * r, seconds, d), g) for r, d, g in zip(ratios, decays, gains)])


def normalize(x, peak=0.89):
    m = max(1e-9, max(abs(v) for v in x))
    return [v * peak / m for v in x]


def fade_out(x, seconds=0.01):
    n = min(len(x), int(seconds * RATE))
    for i in range(n):
        x[len(x) - n + i] *= 1.0 - (i + 1) / n
    return x


# ---- the sounds -----------------------------------------------------------

def punch(seed):
    rng = Rng(seed)
    body = tone(150.0 + 12.0 * seed, 0.28, 0.07, sweep_to=55.0)
    slap = shaped_noise(rng, 0.28, 0.025, 2400.0)
    return fade_out(normalize(mix((body, 1.0), (slap, 0.55))))


def plate_explosion():
    rng = Rng(202)
    boom = shaped_noise(rng, 1.6, 0.38, 420.0, attack=0.004)
    thump = tone(70.0, 1.6, 0.3, sweep_to=38.0)
    ring = partials(310.0, (1.0, 1.67, 2.61, 3.9), 1.6, (0.5, 0.35, 0.25, 0.18), (0.25, 0.2, 0.14, 0.1))
    crack = shaped_noise(rng, 0.2, 0.03, 6000.0)
    return fade_out(normalize(mix((boom, 1.0), (thump, 0.9), (ring, 0.6), (crack, 0.5))))


def wood_impact():
    rng = Rng(303)
    knock = tone(185.0, 0.7, 0.09, sweep_to=120.0)
    body = partials(410.0, (1.0, 1.62, 2.4), 0.7, (0.12, 0.08, 0.05), (0.5, 0.35, 0.2))
    splinter = bandpass(shaped_noise(rng, 0.7, 0.12, 8000.0), 1800.0, 1.4)
    debris = [v * (0.5 + 0.5 * math.sin(i * 0.013)) for i, v in enumerate(shaped_noise(rng, 0.7, 0.25, 3000.0))]
    return fade_out(normalize(mix((knock, 1.0), (body, 0.7), (splinter, 2.4), (debris, 0.35))))


def bell():
    ratios = (0.56, 0.92, 1.19, 1.71, 2.0, 2.74, 3.0, 3.76, 4.07)
    decays = (2.2, 1.8, 1.4, 1.1, 0.9, 0.7, 0.6, 0.45, 0.4)
    gains = (0.9, 0.7, 0.8, 0.55, 0.5, 0.35, 0.3, 0.22, 0.2)
    strike = shaped_noise(Rng(404), 2.6, 0.01, 5000.0)
    return fade_out(normalize(mix((partials(392.0, ratios, 2.6, decays, gains), 1.0), (strike, 0.3))), 0.2)


def click():
    rng = Rng(505)
    tick = tone(2100.0, 0.06, 0.008)
    snap = shaped_noise(rng, 0.06, 0.004, 9000.0)
    return fade_out(normalize(mix((tick, 1.0), (snap, 0.6)), 0.8), 0.005)


def confirmation():
    a = tone(659.25, 0.22, 0.09)
    b = silence(0.09) + tone(987.77, 0.32, 0.14)
    sparkle = silence(0.09) + tone(1975.5, 0.2, 0.05)
    return fade_out(normalize(mix((a, 0.8), (b, 1.0), (sparkle, 0.25)), 0.8))


def error():
    def buzz(freq, seconds):
        n = int(seconds * RATE)
        e = env_exp(n, 0.12)
        return [(1.0 if math.sin(TAU * freq * i / RATE) >= 0 else -1.0) * e[i] for i in range(n)]
    a = lowpass(buzz(233.08, 0.16), 1800.0)
    b = silence(0.13) + lowpass(buzz(174.61, 0.24), 1500.0)
    return fade_out(normalize(mix((a, 1.0), (b, 1.0)), 0.75))


def coin_drop():
    out = []
    for k, (gap, gain) in enumerate(((0.0, 1.0), (0.09, 0.6), (0.15, 0.38), (0.19, 0.22))):
        hit = partials(1760.0 * (1.0 + 0.01 * k), (1.0, 1.36, 2.1), 0.3, (0.06, 0.04, 0.03), (1.0, 0.6, 0.3))
        out.append((silence(gap) + hit, gain))
    return fade_out(normalize(mix(*out), 0.8))


def select():
    blip = tone(880.0, 0.13, 0.05, sweep_to=1318.5)
    under = tone(440.0, 0.13, 0.04)
    return fade_out(normalize(mix((blip, 1.0), (under, 0.3)), 0.8))


def sword_swing(seed, centre, centre_to, seconds):
    rng = Rng(seed)
    n = int(seconds * RATE)
    env = [math.sin(math.pi * min(1.0, i / n)) ** 2 for i in range(n)]
    whoosh = bandpass([a * b for a, b in zip(rng.noise(n), env)], centre, 1.1, centre_to)
    return fade_out(normalize(whoosh, 0.8))


def sword_clash():
    rng = Rng(808)
    ring = partials(1180.0, (1.0, 1.58, 2.24, 3.31, 4.07), 0.45, (0.16, 0.12, 0.09, 0.07, 0.05),
                    (1.0, 0.8, 0.6, 0.45, 0.3))
    scrape = bandpass(shaped_noise(rng, 0.45, 0.05, 10000.0), 4200.0, 2.0)
    return fade_out(normalize(mix((ring, 1.0), (scrape, 2.5))))


def stone_hit():
    rng = Rng(909)
    thud = tone(95.0, 0.6, 0.1, sweep_to=60.0)
    crunch = shaped_noise(rng, 0.6, 0.09, 2200.0)
    grit = []
    for k in range(9):
        at = 0.03 + 0.045 * k + 0.02 * rng.next()
        grit.append((silence(at) + shaped_noise(rng, 0.05, 0.008, 5000.0), 0.5 * (1.0 - k / 10.0)))
    return fade_out(normalize(mix((thud, 1.0), (crunch, 0.8), *grit)))


def seamless(x, fade_seconds):
    """Make a loop seamless: the extra tail is cross-faded into the head."""
    f = int(fade_seconds * RATE)
    body = x[:len(x) - f]
    tail = x[len(x) - f:]
    for i in range(f):
        t = i / f
        body[i] = body[i] * t + tail[i] * (1.0 - t)
    return body


def ambience():
    rng = Rng(1001)
    seconds = 8.0
    fade = 1.0
    n = int((seconds + fade) * RATE)
    wind = lowpass(lowpass(rng.noise(n), 500.0), 700.0)
    gust = [0.55 + 0.3 * math.sin(TAU * i / (seconds * RATE) * 2.0) + 0.15 * math.sin(TAU * i / (seconds * RATE) * 5.0)
            for i in range(n)]
    bed = [w * g for w, g in zip(wind, gust)]
    # Distant clashes and drums of a far battle, a few per loop.
    events = []
    for k in range(7):
        at = (k + 0.3 * rng.next()) * seconds / 7.0
        if k % 2 == 0:
            ev = lowpass(tone(62.0, 0.8, 0.25, sweep_to=45.0), 300.0)
            g = 0.35
        else:
            ev = lowpass(partials(900.0 + 200.0 * rng.next(), (1.0, 1.6, 2.3), 0.5, (0.1, 0.07, 0.05),
                                  (1.0, 0.6, 0.4)), 1500.0)
            g = 0.08
        events.append((silence(at) + ev, g))
    loop = mix((bed, 1.0), *events)[:n]
    loop += [0.0] * (n - len(loop))
    return normalize(seamless(loop, fade), 0.6)


def music():
    """A 16-second loop in D minor at 120 beats a minute: drums, bass, pad, lead.
    Notes that ring past the end wrap round to the start, so the loop is seamless."""
    bpm = 120.0
    beat = 60.0 / bpm
    bars = 8
    total = int(round(bars * 4 * beat * RATE))
    out = [0.0] * total
    rng = Rng(2024)

    def add(at_seconds, samples, gain):
        start = int(round(at_seconds * RATE))
        for i, v in enumerate(samples):
            out[(start + i) % total] += v * gain

    def note(midi):
        return 440.0 * 2.0 ** ((midi - 69) / 12.0)

    def pluck(freq, seconds, decay, bright=3):
        n = int(seconds * RATE)
        e = env_exp(n, decay, 0.004)
        return [e[i] * sum(math.sin(TAU * freq * h * i / RATE) / h for h in range(1, bright + 1)) for i in range(n)]

    kick = tone(110.0, 0.35, 0.12, sweep_to=42.0)
    snare = mix((shaped_noise(rng, 0.25, 0.07, 5000.0), 1.0), (tone(190.0, 0.25, 0.05), 0.5))
    hat = bandpass(shaped_noise(rng, 0.06, 0.015, 11000.0), 8000.0, 1.5)
    # i - VI - III - VII in D minor, each chord two bars.
    chords = [(50, 53, 57), (46, 50, 53), (53, 57, 60), (48, 52, 55)]
    lead = [74, 72, 69, 72, 74, 77, 76, 74, 70, 69, 65, 69, 70, 72, 74, 72,
            72, 69, 65, 69, 72, 76, 74, 72, 67, 69, 70, 72, 74, 72, 70, 69]
    for bar in range(bars):
        t0 = bar * 4 * beat
        for b in range(4):
            t = t0 + b * beat
            add(t, kick if b % 2 == 0 else snare, 0.55 if b % 2 == 0 else 0.35)
            add(t + beat * 0.5, hat, 0.5)
            add(t + beat * 0.75, hat, 0.3)
        chord = chords[(bar // 2) % 4]
        for k in range(8):
            add(t0 + k * beat * 0.5, pluck(note(chord[0] - 12), beat * 0.6, 0.18, 4), 0.32)
        for m in chord:
            add(t0, pluck(note(m), 4 * beat, 1.2, 2), 0.09)
        for k in range(4):
            m = lead[(bar * 4 + k) % len(lead)]
            add(t0 + k * beat, pluck(note(m), beat * 1.2, 0.35, 3), 0.16)
    return normalize(lowpass(out, 7000.0), 0.8)


# ---- writing ----------------------------------------------------------------

def write_wav(path, samples):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    frames = bytearray()
    for v in samples:
        s = int(round(max(-1.0, min(1.0, v)) * 32767.0))
        frames += struct.pack("<h", s)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


def write_ogg(path, samples, serial, quality="3"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.wav")
        write_wav(src, samples)
        subprocess.run(["oggenc", "-Q", "-q", quality, "--serial", str(serial), "-o", path, src], check=True)


def main(out_root):
    if shutil.which("oggenc") is None:
        sys.exit("oggenc (Debian package vorbis-tools) is required")
    audio = os.path.join(out_root, "assets", "audio")
    oggs = [
        ("impactPunch_medium_000.ogg", punch(0)),
        ("impactPunch_medium_001.ogg", punch(1)),
        ("impactPunch_medium_002.ogg", punch(2)),
        ("impactPlate_heavy_002.ogg", plate_explosion()),
        ("impactWood_heavy_003.ogg", wood_impact()),
        ("impactBell_heavy_002.ogg", bell()),
        ("click_002.ogg", click()),
        ("confirmation_001.ogg", confirmation()),
        ("error_004.ogg", error()),
        ("drop_003.ogg", coin_drop()),
        ("select_005.ogg", select()),
        ("combat/sword_clash_short_04.ogg", sword_clash()),
        ("music/determined_pursuit_loop.ogg", music()),
    ]
    for k, (name, samples) in enumerate(oggs):
        write_ogg(os.path.join(audio, name), samples, 7001 + k)
    write_wav(os.path.join(audio, "generated", "battlefield_ambience_loop.wav"), ambience())
    write_wav(os.path.join(audio, "generated", "sword_swing_01.wav"), sword_swing(11, 700.0, 2600.0, 0.28))
    write_wav(os.path.join(audio, "generated", "sword_swing_02.wav"), sword_swing(12, 900.0, 1900.0, 0.34))
    write_wav(os.path.join(audio, "generated", "stone_structure_hit.wav"), stone_hit())


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: sounds.py OUT_ROOT")
    main(os.path.abspath(sys.argv[1]))
