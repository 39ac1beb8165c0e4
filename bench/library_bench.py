#!/usr/bin/env python3
"""What more libraries cost: vkt-scan with 1, 10 and 100 libraries.

Builds vkt-scan (optimised, no sanitizers) into build/bench, then makes,
once and from a seed, a tree of program files of realistic size (64 KiB to
4 MiB, sizes spread evenly on a log scale) and 100 libraries of three
entries each: two read inside the first 64 KiB, the third further on, as
far as 4 MiB (in --far of each 100 libraries; in all by default), so that
far windows fall inside the big files and are really read.
Each library's entries are planted in a few files. The cache is warmed,
then `vkt-scan --jobs 1` runs with the first 1, 10 and 100 libraries in
interleaved rounds; each run must report the files and findings the
generator planted for its libraries. Prints the medians of wall and
processor time, and each against one library's. A benchmark, not a test:
nothing here judges the time.
"""
import argparse
import os
import random
import re
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from cli_bench import CPU, timed  # noqa: E402
from make_tree import library_record  # noqa: E402
from run_bench import build_bench  # noqa: E402

LIBRARIES = 100
NEAR = 64 * 1024
FAR = 4 * 1024 * 1024


def make_data(data, files, seed, far_libraries):
    """Writes data/tree and data/libNNN.dat; gives, for each library, the
    (file, entry) pairs planted for it."""
    rng = random.Random(seed)
    tree = os.path.join(data, "tree")
    os.makedirs(tree)
    folders = []
    for n in range(20):
        folders.append(os.path.join(tree, "dir%02d" % n))
        os.mkdir(folders[-1])
    sizes = [int(NEAR * (FAR / NEAR) ** rng.random()) for _ in range(files)]
    names = [os.path.join(folders[n % len(folders)], "p%05d.exe" % n) for n in range(files)]
    planted = {n: [] for n in range(files)}  # file -> (offset, bytes)
    pairs = []
    for lib in range(LIBRARIES):
        entries = []
        for e in range(3):
            signature = bytes(rng.choice(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(7))
            offset = 0x0D
            while {0x0D, 0x1A} & set(offset.to_bytes(4, "little")):  # bytes text mode would mangle
                far = e == 2 and lib % 100 < far_libraries
                offset = rng.randrange(NEAR, FAR - 8) if far else rng.randrange(0, NEAR - 8)
            entries.append(("Lib%03d-%d" % (lib, e + 1), "x%03d%d.exe" % (lib, e), signature, 8, offset))
        with open(os.path.join(data, "lib%03d.dat" % lib), "wb") as f:
            f.write(library_record(entries))
        found = []
        for _ in range(3):
            e = rng.randrange(3)
            offset = entries[e][4]
            n = rng.randrange(files)
            clash = any(abs(at - offset) < 8 for at, _ in planted[n])
            if sizes[n] < offset + 8 or clash or (n, e) in found:
                continue
            planted[n].append((offset, entries[e][2] + b"\0"))
            found.append((n, e))
        pairs.append(found)
    noise = rng.randbytes(2 * FAR)
    for n in range(files):
        start = rng.randrange(FAR)
        body = bytearray(noise[start:start + sizes[n]])
        for offset, stored in planted[n]:
            body[offset:offset + len(stored)] = stored
        with open(names[n], "wb") as f:
            f.write(body)
    return pairs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", default="/tmp/vkt-library-bench")
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=2003)
    parser.add_argument("--far", type=int, default=100, help="of each 100 libraries, how many have their "
                        "third entry beyond the first 64 KiB (default: all)")
    args = parser.parse_args()

    build_bench(args.build, ("vkt-scan",))
    data = os.path.join(args.data, "%d-%d-%d" % (args.files, args.seed, args.far))
    expected_file = os.path.join(data, "expected.txt")
    if not os.path.exists(expected_file):
        pairs = make_data(data, args.files, args.seed, args.far)
        with open(expected_file, "w") as f:
            for found in pairs:
                f.write(" ".join("%d:%d" % pair for pair in found) + "\n")
    with open(expected_file) as f:
        pairs = [[tuple(map(int, p.split(":"))) for p in line.split()] for line in f]

    programs = []
    for count in (1, 10, 100):
        cmd = [os.path.join(args.build, "vkt-scan"), "--jobs", "1"]
        for lib in range(count):
            cmd += ["--library", os.path.join(data, "lib%03d.dat" % lib)]
        planted = [pair for found in pairs[:count] for pair in found]
        expected = (args.files, len({n for n, _ in planted}), len(planted))
        programs.append(("%d librar%s" % (count, "y" if count == 1 else "ies"), cmd + [data + "/tree"], expected))

    for name, cmd, _ in programs:
        timed("warm-up", cmd, ok_codes=(0, 1))  # also warms the page cache
    times = {name: [] for name, _, _ in programs}
    for r in range(args.rounds):
        for name, cmd, expected in programs:
            out, took = timed(name, cmd, ok_codes=(0, 1))
            got = (int(re.search(r"^Scanned files: (\d+)$", out, re.M).group(1)),
                   int(re.search(r"^Found: (\d+)$", out, re.M).group(1)),
                   sum(1 for line in out.splitlines() if re.search(r" FOUND( \(lib\d+\.dat\))?$", line)))
            if got != expected:
                sys.exit("%s: files %d found %d findings %d, expected %d, %d and %d" % (name, *got, *expected))
            times[name].append(took)
        print("round %d: %s" % (r + 1, ", ".join("%s %.3f s" % (n, times[n][-1]) for n, _, _ in programs)))
    base = programs[0][0]
    wall, cpu = statistics.median(times[base]), statistics.median(CPU[base])
    for name, _, expected in programs:
        t, c = statistics.median(times[name]), statistics.median(CPU[name])
        print("%-14s files %d found %d findings %d: wall %.3f s (%.2f of one library's), processor %.3f s "
              "(%.2f)" % (name, *expected, t, t / wall, c, c / cpu))


if __name__ == "__main__":
    main()
