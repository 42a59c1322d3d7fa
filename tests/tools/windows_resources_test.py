#!/usr/bin/env python3
"""The Windows programs as Explorer reads them, straight from the built .exe files:

  windows_resources_test.py VERSION ART_DIR PROGRAM.exe...

Each program's PE header holds no symbol table and no link time, and no debug section is left;
its resources hold one icon group of 16, 32 and 48 pixel 32-bit bitmaps, pixel for pixel
zebart's art/zeb98-icon-SIZE.png, and the 256 pixel PNG itself; and a version resource whose
numbers and strings give VERSION (the CMake project's), the product zeb98, the program's own
description and file name, and the copyright line. Every difference is reported; the status is
1 when there is one.
"""
import os
import struct
import sys
import zlib

DESCRIPTIONS = {
    "zebinvit": "zeb98: the live show",
    "zebcapture": "zeb98: the show recorded in virtual time",
    "zebpack": "zeb98: the data pack tool",
}
COPYRIGHT = "Copyright (c) 2026 the zeb98 developers"
ICON_SIZES = (16, 32, 48, 256)
RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class Unreadable(Exception):
    """The file is not the PE file it should be; the message says where it stops."""


def unpack(fmt, data, offset):
    size = struct.calcsize(fmt)
    if offset < 0 or offset + size > len(data):
        raise Unreadable(f"{size} bytes at {offset} are past the end ({len(data)} bytes)")
    return struct.unpack_from(fmt, data, offset)


class PeFile:
    """The parts of a 64-bit PE file the checks read: the COFF header, the sections, resources."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise Unreadable("no MZ header")
        (pe,) = unpack("<I", data, 0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise Unreadable("no PE signature")
        (_, sections, self.timestamp, self.symbol_table, self.symbols, optional_size,
         _) = unpack("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        (magic,) = unpack("<H", data, optional)
        if magic != 0x20B:
            raise Unreadable(f"optional header magic {magic:#x}, not PE32+")
        # The resource table is the third data directory, after 112 bytes of PE32+ fields.
        self.resource_rva, self.resource_size = unpack("<II", data, optional + 112 + 2 * 8)
        self.sections = []
        for i in range(sections):
            at = optional + optional_size + 40 * i
            name = data[at:at + 8].rstrip(b"\0").decode("latin-1")
            virtual_size, rva, raw_size, raw_at = unpack("<IIII", data, at + 8)
            self.sections.append((name, rva, max(virtual_size, raw_size), raw_at, raw_size))

    def offset(self, rva, size):
        for _, start, span, raw_at, raw_size in self.sections:
            if start <= rva and rva + size <= start + min(span, raw_size):
                return raw_at + rva - start
        raise Unreadable(f"{size} bytes at RVA {rva:#x} lie in no section")

    def resources(self):
        """{(type, name): bytes} for every resource (names are ids; the first language of each)."""
        if self.resource_size == 0:
            return {}
        base = self.offset(self.resource_rva, self.resource_size)
        found = {}

        def entries(directory):
            named, ids = unpack("<HH", self.data, base + directory + 12)
            for i in range(named + ids):
                ident, target = unpack("<II", self.data, base + directory + 16 + 8 * i)
                yield ident, target

        for kind, names in entries(0):
            for name, languages in entries(names & 0x7FFFFFFF):
                _, leaf = next(entries(languages & 0x7FFFFFFF))
                rva, size = unpack("<II", self.data, base + leaf)
                at = self.offset(rva, size)
                found[(kind, name)] = self.data[at:at + size]
        return found


def png_pixels(data):
    """(width, height, rows of RGB bytes) of an 8-bit RGB or RGBA PNG without interlacing."""
    if data[:8] != PNG_SIGNATURE:
        raise Unreadable("not a PNG")
    at, packed, header = 8, b"", None
    while at < len(data):
        (length,) = unpack(">I", data, at)
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = unpack(">IIBBBBB", body, 0)
        elif kind == b"IDAT":
            packed += body
        at += 12 + length
    if header is None or header[2] != 8 or header[3] not in (2, 6) or header[6] != 0:
        raise Unreadable(f"a PNG this reader does not take: {header}")
    width, height, channels = header[0], header[1], 3 if header[3] == 2 else 4
    raw, stride, rows, previous = zlib.decompress(packed), width * channels, [], bytearray(width * channels)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - corner
                nearest = min((abs(guess - left), 0, left), (abs(guess - up), 1, up), (abs(guess - corner), 2, corner))
                line[i] = (line[i] + nearest[2]) & 255
        rows.append(b"".join(line[x * channels:x * channels + 3] for x in range(width)))
        previous = line
    return width, height, rows


def bitmap_pixels(entry, size, problems, where):
    """Rows of RGB bytes, top first, of a 32-bit icon bitmap `size` pixels square."""
    header_size, width, height, planes, bits = unpack("<IiiHH", entry, 0)
    if (header_size, width, height, planes, bits) != (40, size, 2 * size, 1, 32):
        problems.append(f"{where}: bitmap header {header_size} {width}x{height} planes {planes} "
                        f"{bits} bits, not a 32-bit {size}x{size} icon")
        return None
    rows = []
    for y in range(size):
        line = entry[40 + 4 * size * (size - 1 - y):40 + 4 * size * (size - y)]  # stored bottom up
        rows.append(b"".join(bytes((line[4 * x + 2], line[4 * x + 1], line[4 * x])) for x in range(size)))
    return rows


def check_icon(resources, art, problems, where):
    group = resources.get((RT_GROUP_ICON, 1))
    if group is None:
        problems.append(f"{where}: no icon group 1")
        return
    _, kind, count = unpack("<HHH", group, 0)
    sizes = []
    for i in range(count):
        width, height, _, _, _, bits, length, ident = unpack("<BBBBHHIH", group, 6 + 14 * i)
        size = width or 256
        sizes.append(size)
        if (height or 256) != size:
            problems.append(f"{where}: icon {ident} is {size}x{height or 256}")
        entry = resources.get((RT_ICON, ident))
        if entry is None or len(entry) != length:
            problems.append(f"{where}: icon {ident} ({size} pixels) missing or not {length} bytes")
            continue
        with open(os.path.join(art, f"zeb98-icon-{size}.png"), "rb") as painted:
            source = painted.read()
        if size == 256:
            if entry != source:
                problems.append(f"{where}: the 256 pixel icon is not zebart's PNG")
        elif bitmap_pixels(entry, size, problems, where) not in (None, png_pixels(source)[2]):
            problems.append(f"{where}: the {size} pixel icon's pixels are not zebart's")
    if kind != 1 or sorted(sizes) != list(ICON_SIZES):
        problems.append(f"{where}: icon group of type {kind} with sizes {sizes}, not {list(ICON_SIZES)}")


def version_block(data, at, end):
    """(key, value bytes, value type, children's (start, end), next block) of a version block."""
    length, value_length, value_type = unpack("<HHH", data, at)
    if length < 6 or at + length > end:
        raise Unreadable(f"a version block of {length} bytes at {at} runs past its parent")
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
        if key_end >= at + length:
            raise Unreadable(f"a version block's key at {at} has no end")
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = data[value_at:value_at + value_bytes]
    children = ((value_at + value_bytes + 3) & ~3, at + length)
    return key, value, value_type, children, (at + length + 3) & ~3


def version_children(data, span):
    at, end = span
    while at < end:
        key, value, value_type, children, at = version_block(data, at, end)
        yield key, value, value_type, children


def read_version(data):
    """(the four numbers of the file and the product versions, {string name: value})."""
    key, fixed, _, children, _ = version_block(data, 0, len(data))
    if key != "VS_VERSION_INFO" or len(fixed) < 52 or unpack("<I", fixed, 0)[0] != 0xFEEF04BD:
        raise Unreadable("no VS_VERSION_INFO with its fixed file information")
    file_ms, file_ls, product_ms, product_ls = unpack("<IIII", fixed, 8)
    numbers = {"file": (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF),
               "product": (product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16, product_ls & 0xFFFF)}
    strings = {}
    for name, _, _, info in version_children(data, children):
        if name != "StringFileInfo":
            continue
        for table, _, _, entries in version_children(data, info):
            for string, value, _, _ in version_children(data, entries):
                strings[(table, string)] = value.decode("utf-16-le").rstrip("\0")
    return numbers, strings


def check_version(resources, program, version, problems, where):
    data = resources.get((RT_VERSION, 1))
    if data is None:
        problems.append(f"{where}: no version resource")
        return
    numbers, strings = read_version(data)
    parts = tuple(int(part) for part in version.split(".")) + (0,) * (4 - len(version.split(".")))
    for kind, found in numbers.items():
        if found != parts:
            problems.append(f"{where}: {kind} version numbers {found}, not {parts}")
    wanted = {"ProductName": "zeb98", "FileDescription": DESCRIPTIONS.get(program, "(no such program)"),
              "FileVersion": version, "ProductVersion": version, "LegalCopyright": COPYRIGHT,
              "OriginalFilename": program + ".exe", "InternalName": program}
    for name, value in wanted.items():
        found = strings.get(("040904B0", name))
        if found != value:
            problems.append(f"{where}: {name} is {found!r}, not {value!r}")


def check_program(path, version, art, problems):
    where = os.path.basename(path)
    program = where[:-4] if where.endswith(".exe") else where
    with open(path, "rb") as exe:
        pe = PeFile(exe.read())
    if pe.symbol_table != 0 or pe.symbols != 0:
        problems.append(f"{where}: a symbol table of {pe.symbols} symbols at {pe.symbol_table:#x}")
    if pe.timestamp != 0:
        problems.append(f"{where}: link time {pe.timestamp}")
    leftovers = [name for name, *_ in pe.sections if name.startswith((".debug", "/"))]
    if leftovers:
        problems.append(f"{where}: debug sections {leftovers}")
    resources = pe.resources()
    check_icon(resources, art, problems, where)
    check_version(resources, program, version, problems, where)


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    version, art, programs = argv[1], argv[2], argv[3:]
    problems = []
    for path in programs:
        try:
            check_program(path, version, art, problems)
        except (Unreadable, OSError, UnicodeDecodeError, StopIteration) as error:
            problems.append(f"{os.path.basename(path)}: {error}")
    for problem in problems:
        print(problem, file=sys.stderr)
    if not problems:
        print(f"{', '.join(os.path.basename(p) for p in programs)}: the icon (sizes {ICON_SIZES}, zebart's "
              f"pixels), version {version} with each one's description, no symbols")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
