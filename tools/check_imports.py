#!/usr/bin/env python3
"""Fail when a program imports a DLL that Windows may take from the program's folder.

The installer usually runs from a download folder, and qav.exe and Start.exe
may sit beside other people's files too. DLLs in the KnownDLLs list are always
mapped from the system folder, so only those may be imported at link time;
anything else must be delay-loaded or loaded at run time, after the DLL search
has been restricted to the system folder. Prints the imported DLLs.

With --forbid it also fails when the program imports one of the named
functions: a decision that only shows on Windows itself (where a setting
comes from) is kept by keeping the function that would undo it out.

usage: check_imports.py <image.exe> [--forbid FUNCTION ...]
"""
import os
import struct
import sys

# Names in HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs on
# every Windows the stub supports (7 and later), in lower case.
KNOWN_DLLS = {
    "advapi32.dll", "comdlg32.dll", "gdi32.dll", "imagehlp.dll", "kernel32.dll",
    "msvcrt.dll", "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "shell32.dll",
    "shlwapi.dll", "user32.dll", "ws2_32.dll",
}


def imported_dlls(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE image")
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    opt_size = struct.unpack_from("<H", data, pe + 20)[0]
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    dirs = opt + (112 if magic == 0x20B else 96)
    table = opt + opt_size
    spans = []
    for i in range(sections):
        s = table + 40 * i
        vsize, va, rawsize, raw = struct.unpack_from("<IIII", data, s + 8)
        spans.append((va, max(vsize, rawsize), raw))

    def offset(rva):
        for va, size, raw in spans:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError("RVA %#x outside the sections" % rva)

    def name_at(rva):
        at = offset(rva)
        return data[at:data.index(b"\0", at)].decode("ascii")

    pe32plus = magic == 0x20B
    found = []
    functions = []
    for index, width in ((1, 20), (13, 32)):  # import and delay-import directories
        rva, size = struct.unpack_from("<II", data, dirs + 8 * index)
        if not rva:
            continue
        at = offset(rva)
        while True:
            entry = data[at:at + width]
            if entry == b"\0" * width:
                break
            name_rva = struct.unpack_from("<I", entry, 12 if width == 20 else 4)[0]
            found.append((name_at(name_rva), index == 13))
            if index == 1:
                # The lookup table (or, without one, the address table) names
                # each function, unless it is imported by ordinal.
                thunk = struct.unpack_from("<I", entry, 0)[0] or struct.unpack_from("<I", entry, 16)[0]
                step, fmt, by_ordinal = (8, "<Q", 1 << 63) if pe32plus else (4, "<I", 1 << 31)
                t = offset(thunk)
                while True:
                    value = struct.unpack_from(fmt, data, t)[0]
                    if not value:
                        break
                    if not value & by_ordinal:
                        functions.append(name_at((value & 0x7FFFFFFF) + 2))
                    t += step
            at += width
    return found, functions


def main():
    args = sys.argv[1:]
    if len(args) < 1 or (len(args) > 1 and args[1] != "--forbid"):
        sys.stderr.write(__doc__)
        return 2
    forbidden = set(args[2:])
    with open(args[0], "rb") as f:
        data = f.read()
    dlls, functions = imported_dlls(data)
    static = sorted(name for name, delayed in dlls if not delayed)
    delayed = sorted(name for name, delayed in dlls if delayed)
    program = os.path.basename(args[0])
    print(program + " imports: " + ", ".join(static) +
          ("; delay-loaded: " + ", ".join(delayed) if delayed else ""))
    unsafe = [name for name in static if name.lower() not in KNOWN_DLLS]
    if unsafe:
        sys.stderr.write("check_imports: %s imports %s, which Windows may load from the "
                         "program's folder; load it at run time instead\n"
                         % (program, ", ".join(unsafe)))
        return 1
    used = sorted(forbidden.intersection(functions))
    if used:
        sys.stderr.write("check_imports: %s imports %s, which it must not use\n"
                         % (program, ", ".join(used)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
