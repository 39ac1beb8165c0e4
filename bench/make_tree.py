#!/usr/bin/env python3
"""Generates the benchmark tree: the same bytes for the same seed.

About 100,000 files in about 5,000 folders of varied depth; a fifth are
program files named "*.exe" in mixed letter case; a few hundred carry one of
three planted signatures at its offset, some of them cut short inside it.
Writes VKT.dat (the library of the three signatures) next to the tree and
expected.txt with the files and hits a scan of program files must report.
"""
import argparse
import os
import random
import struct

ENTRIES = [  # name, process, signature, read length, offset
    ("Bench Alpha", "alpha.exe", b"ALPHA01", 8, 64),
    ("Bench Beta", "beta.exe", b"BETA", 4, 1000),
    ("Bench Gamma", "gamma.exe", b"GAMMA!", 7, 4000),
]


SCRUB = bytes.maketrans(b"ABEGLMHPT01!", b"............")


def library_record(entries=ENTRIES):
    """A VKT.dat of at most three (name, process, signature, read length,
    offset) entries."""
    record = bytearray(384)
    struct.pack_into("<h", record, 76, len(entries))
    for i, (name, process, signature, length, offset) in enumerate(entries, start=1):
        record[78 + 25 * i:78 + 25 * i + len(name)] = name.encode()
        record[238 + 15 * i:238 + 15 * i + len(process)] = process.encode()
        record[298 + 15 * i:298 + 15 * i + len(signature)] = signature
        struct.pack_into("<h", record, 358 + 2 * i, length)
        struct.pack_into("<I", record, 368 + 4 * i, offset)
    assert b"\r" not in record and b"\x1a" not in record
    return bytes(record)


def program_name(rng, stem):
    return stem + rng.choice([".exe", ".exe", ".EXE", ".Exe", ".eXe"])


def other_name(rng, stem):
    return stem + rng.choice([".dll", ".txt", ".dat", ".ini", ".exe.bak", ".ex", ".html"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out", help="folder to create (VKT.dat, expected.txt and tree/)")
    parser.add_argument("--files", type=int, default=100_000)
    parser.add_argument("--folders", type=int, default=5_000)
    parser.add_argument("--planted", type=int, default=300)
    parser.add_argument("--seed", type=int, default=2003)
    args = parser.parse_args()
    rng = random.Random(args.seed)

    tree = os.path.join(args.out, "tree")
    os.makedirs(tree)
    folders = [tree]
    for n in range(args.folders - 1):
        # A random parent gives a mix of wide and deep branches.
        parent = folders[rng.randrange(len(folders))]
        path = os.path.join(parent, "dir%04d" % n)
        os.mkdir(path)
        folders.append(path)

    program_files = 0
    hits = 0
    planted_at = set(rng.sample(range(args.files), args.planted))
    for n in range(args.files):
        folder = folders[rng.randrange(len(folders))]
        # Most planted signatures sit in program files, a few elsewhere
        # (found only when every file is scanned).
        is_program = rng.random() < (0.8 if n in planted_at else 0.2)
        stem = "f%06d" % n
        name = program_name(rng, stem) if is_program else other_name(rng, stem)
        # No stray signature text by chance: its letters never occur.
        body = bytearray(rng.randbytes(rng.randrange(16, 2048)).translate(SCRUB))
        if n in planted_at:
            _, _, signature, length, offset = ENTRIES[rng.randrange(len(ENTRIES))]
            cut = rng.random() < 0.15
            end = offset + (len(signature) // 2 if cut else length + rng.randrange(0, 64))
            if len(body) < end:
                body.extend(b"." * (end - len(body)))
            stored = (signature + b"\0")[:length]
            body[offset:offset + min(len(stored), end - offset)] = stored[:end - offset]
            del body[end:]
            if is_program and not cut:
                hits += 1
        if is_program:
            program_files += 1
        with open(os.path.join(folder, name), "wb") as f:
            f.write(body)

    with open(os.path.join(args.out, "VKT.dat"), "wb") as f:
        f.write(library_record())
    with open(os.path.join(args.out, "expected.txt"), "w") as f:
        f.write("files %d\nhits %d\n" % (program_files, hits))
    print("files %d hits %d (of %d files in %d folders)" % (program_files, hits, args.files,
                                                          len(folders)))


if __name__ == "__main__":
    main()
