#!/usr/bin/env python3
"""Checks the pictures that go into VKT.exe: every name of Artwork.h is in the
resource script, drawn at its size, as the bitmap kind the windows expect.

check-artwork.py ARTWORK_DIR ARTWORK_H VKT_RC
"""
import re
import struct
import sys

artwork, header, rc = sys.argv[1:4]
failures = []

# Sizes as the windows place them; strips are cells side by side.
SIZES = {
    "CAPTION": (593, 39), "MINIMIZE": (19, 18), "CLOSE": (19, 18),
    "TOOLS32": (32 * 8, 32), "DRIVES16": (16 * 5, 16), "MENU16": (16 * 9, 16),
    "GROUP_FILETYPE": (32, 32), "GROUP_SCANOVER": (32, 32), "GROUP_FOUND": (32, 32),
    "GROUP_AUTORUN": (32, 32), "GROUP_TIMESCAN": (32, 32), "GROUP_AUTOUPDATE": (32, 32),
    "GROUP_OTHER": (32, 32), "WIZARD_SIDE": (124, 245), "REFRESH": (16, 16),
    "ABOUT_BANNER": (461, 189),
}
MASKED = {"TOOLS32": 32, "DRIVES16": 16, "MENU16": 16, "REFRESH": 16}
# Icon sizes; 0 stands for 256 in an icon's directory.
ICONS = {"MAINICON": [0, 16, 20, 24, 32, 40, 48, 64], "UPDATEICON": [16, 32, 48]}
MAGENTA = (255, 0, 255)

names = re.findall(r'constexpr char k\w+\[\] = "(\w+)"', open(header).read())
resources = dict(re.findall(r'^"(\w+)" (?:BITMAP|ICON) (\S+)$', open(rc).read(), re.M))
if sorted(names) != sorted(SIZES.keys() | ICONS):
    failures.append(f"Artwork.h names {sorted(names)} differ from the checked ones")

# Every bitmap is drawn again for displays at 125, 150 and 200 %, as
# NAME_125 and so on: its size, and a strip's cells, are the 96-DPI ones
# times the scale, rounded as the program rounds.
SCALES = (125, 150, 200)


def at(length, percent):
    return (length * percent + 50) // 100


for base in list(SIZES):
    for percent in SCALES:
        name = f"{base}_{percent}"
        if base in MASKED:
            cell = MASKED[name] = at(MASKED[base], percent)
            SIZES[name] = (SIZES[base][0] // MASKED[base] * cell, cell)
        else:
            SIZES[name] = tuple(at(length, percent) for length in SIZES[base])
        names.append(name)


def pixels(data):
    """Rows top to bottom of (r, g, b) from a bottom-up 24-bit bitmap."""
    width, height = struct.unpack("<ii", data[18:26])
    start = struct.unpack("<I", data[10:14])[0]
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):
        row = data[start + (height - 1 - y) * stride:][: width * 3]
        rows.append([(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]) for x in range(width)])
    return rows


for name in names:
    if name not in resources:
        failures.append(f"{name}: not in the resource script")
        continue
    try:
        data = open(f"{artwork}/{resources[name]}", "rb").read()
    except OSError as error:
        failures.append(f"{name}: {error}")
        continue
    if name in ICONS:
        count = struct.unpack("<H", data[4:6])[0]
        sizes = sorted(data[6 + 16 * i] for i in range(count))
        if data[0:4] != b"\0\0\1\0" or sizes != ICONS[name]:
            failures.append(f"{name}: icon sizes {sizes}, wanted {ICONS[name]}")
        continue
    width, height = struct.unpack("<ii", data[18:26])
    bits, compression = struct.unpack("<HI", data[28:34])
    if data[0:2] != b"BM" or (bits, compression) != (24, 0):
        failures.append(f"{name}: {bits}-bit bitmap with compression {compression}, wanted plain 24-bit")
        continue
    if (width, height) != SIZES[name]:
        failures.append(f"{name}: {width} x {height}, wanted {SIZES[name][0]} x {SIZES[name][1]}")
        continue
    rows = pixels(data)
    if name in MASKED:
        cell = MASKED[name]
        for first in range(0, width, cell):
            cells = [p for row in rows for p in row[first:first + cell]]
            if MAGENTA not in cells or cells.count(MAGENTA) == len(cells):
                failures.append(f"{name}: picture at x {first} has no mask, or nothing but mask")
    elif any(MAGENTA in row for row in rows):
        failures.append(f"{name}: opaque picture holds the mask colour")

# The caption's right end carries the minimise and close pictures: nothing
# but the plain band may stand there.
failed = {failure.split(":")[0] for failure in failures}
for name, percent in [("CAPTION", 100)] + [(f"CAPTION_{p}", p) for p in SCALES]:
    if name in failed:
        continue
    caption = pixels(open(f"{artwork}/{resources[name]}", "rb").read())
    for y, row in enumerate(caption):
        if len(set(row[at(540, percent):])) != 1:
            failures.append(f"{name}: row {y} is not plain from x {at(540, percent)} on")
            break

for failure in failures:
    print("FAIL", failure)
print("artwork: all checks passed" if not failures else f"artwork: {len(failures)} checks failed")
sys.exit(1 if failures else 0)
