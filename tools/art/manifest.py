#!/usr/bin/env python3
"""Writes or checks assets/MANIFEST.sha256: one line "<sha256>  <path>" per
generated file, paths relative to the packaged-data root, sorted by path.

usage: manifest.py write ROOT
       manifest.py compare ROOT_A ROOT_B    (same files, same digests)
       manifest.py verify ROOT              (the files under ROOT match ROOT's manifest)
"""
import hashlib
import os
import sys

NAME = "assets/MANIFEST.sha256"
# The folders our generators own; anything else under assets/ is not theirs.
GENERATED = ("assets/audio", "assets/factions", "assets/heroes", "assets/map_creator", "assets/original",
             "assets/ui/icons", "assets/shaders")


def digests(root):
    out = {}
    for base in GENERATED:
        for folder, dirs, files in os.walk(os.path.join(root, base)):
            dirs.sort()
            for f in sorted(files):
                path = os.path.join(folder, f)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, "rb") as fh:
                    out[rel] = hashlib.sha256(fh.read()).hexdigest()
    return out


def text(d):
    return "".join("%s  %s\n" % (d[k], k) for k in sorted(d))


def read(root):
    out = {}
    with open(os.path.join(root, NAME)) as f:
        for line in f:
            digest, path = line.rstrip("\n").split("  ", 1)
            out[path] = digest
    return out


def diff(a, b, name_a, name_b):
    problems = []
    for k in sorted(set(a) | set(b)):
        if k not in a:
            problems.append("%s: only in %s" % (k, name_b))
        elif k not in b:
            problems.append("%s: only in %s" % (k, name_a))
        elif a[k] != b[k]:
            problems.append("%s: digest %s in %s, %s in %s" % (k, a[k], name_a, b[k], name_b))
    return problems


def main(argv):
    if len(argv) == 3 and argv[1] == "write":
        with open(os.path.join(argv[2], NAME), "w") as f:
            f.write(text(digests(argv[2])))
        return 0
    if len(argv) == 4 and argv[1] == "compare":
        problems = diff(read(argv[2]), read(argv[3]), argv[2], argv[3])
    elif len(argv) == 3 and argv[1] == "verify":
        problems = diff(read(argv[2]), digests(argv[2]), "the manifest", "the files")
    else:
        print(__doc__)
        return 2
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
