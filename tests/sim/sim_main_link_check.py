#!/usr/bin/env python3
"""Checks how the headless rules program (quorv_sim) is linked, read from its
ELF file: a program at a fixed address that carries the C++ runtime and
libcrypto inside, so that the loader has next to nothing to relocate, and
(when the build has mimalloc) mimalloc loaded ahead of the C library, so that
it still serves every allocation. A shared libcrypto beside the one inside
would be two copies of OpenSSL in one process. libm is not loaded at all: the
rules take no math function but the square root, which is an instruction, and
loading libm costs as much start-up as the rest of the loading together.
Where the toolchain links static programs, the program is wholly static: no
loader and no shared library at all. Run by ctest with the program's path,
whether the build links mimalloc and whether it links the program wholly
statically; exits 0 when every case holds."""
import struct
import sys

ET_EXEC = 2
PT_DYNAMIC = 2
PT_INTERP = 3
DT_NULL = 0
DT_NEEDED = 1
DT_STRTAB = 5


def needed_libraries(path):
    """ELF type and the DT_NEEDED names in link order (64- or 32-bit, either byte order)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF":
        raise ValueError("not an ELF file")
    wide = data[4] == 2
    order = "<" if data[5] == 1 else ">"
    if wide:
        e_type, = struct.unpack_from(order + "H", data, 16)
        phoff, = struct.unpack_from(order + "Q", data, 32)
        phentsize, phnum = struct.unpack_from(order + "HH", data, 54)
    else:
        e_type, = struct.unpack_from(order + "H", data, 16)
        phoff, = struct.unpack_from(order + "I", data, 28)
        phentsize, phnum = struct.unpack_from(order + "HH", data, 42)
    segments = []
    for i in range(phnum):
        at = phoff + i * phentsize
        if wide:
            p_type, _, p_offset, p_vaddr, _, p_filesz = struct.unpack_from(order + "IIQQQQ", data, at)
        else:
            p_type, p_offset, p_vaddr, _, p_filesz = struct.unpack_from(order + "IIIII", data, at)
        segments.append((p_type, p_offset, p_vaddr, p_filesz))

    def file_offset(vaddr):
        for p_type, p_offset, p_vaddr, p_filesz in segments:
            if p_type == 1 and p_vaddr <= vaddr < p_vaddr + p_filesz:  # PT_LOAD
                return p_offset + (vaddr - p_vaddr)
        raise ValueError("address outside the loaded segments")

    dynamic = [s for s in segments if s[0] in (PT_DYNAMIC, PT_INTERP)]
    if not dynamic:
        return e_type, None  # linked wholly statically
    dynamic = [s for s in dynamic if s[0] == PT_DYNAMIC]
    if not dynamic:
        return e_type, []  # a loader named, but no library
    _, offset, _, size = dynamic[0]
    entry = struct.Struct(order + ("qQ" if wide else "iI"))
    needed_offsets = []
    strtab = None
    for at in range(offset, offset + size, entry.size):
        tag, value = entry.unpack_from(data, at)
        if tag == DT_NULL:
            break
        if tag == DT_NEEDED:
            needed_offsets.append(value)
        elif tag == DT_STRTAB:
            strtab = file_offset(value)
    names = []
    for name_at in needed_offsets:
        end = data.index(b"\0", strtab + name_at)
        names.append(data[strtab + name_at:end].decode())
    return e_type, names


def main(program, with_mimalloc, wholly_static):
    failures = []
    e_type, needed = needed_libraries(program)
    if wholly_static and needed is not None:
        failures.append(f"linked wholly statically, with no loader (needs {needed})")
    needed = needed or []
    if e_type != ET_EXEC:
        failures.append("linked at a fixed address (ELF type EXEC, not a position-independent DYN)")
    for prefix in ("libstdc++", "libgcc_s", "libcrypto", "libssl"):
        if any(name.startswith(prefix) for name in needed):
            failures.append(f"{prefix} carried inside, not loaded beside (needs {needed})")
    if any(name.startswith("libm.so") for name in needed):
        failures.append(f"libm not loaded (needs {needed})")
    if with_mimalloc and needed:
        mimalloc = [i for i, name in enumerate(needed) if name.startswith("libmimalloc")]
        libc = [i for i, name in enumerate(needed) if name.startswith("libc.so")]
        if not mimalloc:
            failures.append(f"mimalloc loaded (needs {needed})")
        elif libc and mimalloc[0] > libc[0]:
            failures.append(f"mimalloc ahead of the C library, so its malloc wins (needs {needed})")
    for failure in failures:
        print("FAILED:", failure)
    print(f"{len(failures)} failed; needs {needed}")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print("usage: sim_main_link_check.py PROGRAM WITH_MIMALLOC(0|1) WHOLLY_STATIC(0|1)")
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2] == "1", sys.argv[3] == "1"))
