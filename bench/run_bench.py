#!/usr/bin/env python3
"""Native scan benchmark: the scan engine against its floor.

Builds bench/ (optimised, no sanitizers) into build/bench unless told
otherwise, generates the tree once (seeded, so the same bytes every time),
then runs floor and engine interleaved for N rounds and prints the medians
and their ratio. Both must report the files and hits that the generator
expects; a mismatch fails the run. With --cold the page cache is dropped
before each program's run (as root), as for the first scan after start-up.
A benchmark, not a test: nothing here judges the time.
"""
import argparse
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def run(cmd):
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.split()
    # "files N hits H seconds S", the engine then "idle_kb I peak_kb P"
    memory = (int(out[7]), int(out[9])) if len(out) >= 10 else None
    return int(out[1]), int(out[3]), float(out[5]), memory


def drop_caches():
    """Empties the page cache, the directory entries and the inodes, so the
    next run reads from the device (as root)."""
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def build_bench(build, targets=()):
    """Builds bench/ (optimised) into `build`, only `targets` if given."""
    subprocess.run(["cmake", "-S", HERE, "-B", build, "-G", "Ninja"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j2", *(["--target", *targets] if targets else [])],
                   check=True, stdout=subprocess.DEVNULL)


def build_and_make_tree(build, data, seed, files=100_000, targets=()):
    """Builds bench/ (optimised) into `build`, only `targets` if given, and
    makes the seeded tree in `data` unless it is there."""
    build_bench(build, targets)
    if not os.path.exists(os.path.join(data, "expected.txt")):
        subprocess.run([sys.executable, os.path.join(HERE, "make_tree.py"), data,
                        "--seed", str(seed), "--files", str(files),
                        "--folders", str(max(1, files // 20))], check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", default="/tmp/vkt-bench-data")
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seed", type=int, default=2003)
    parser.add_argument("--files", type=int, default=100_000,
                        help="size of the tree (with --data, a folder of its own per size)")
    parser.add_argument("--cold", action="store_true", help="drop the page cache before each run (root)")
    args = parser.parse_args()

    build_and_make_tree(args.build, args.data, args.seed, args.files)
    with open(os.path.join(args.data, "expected.txt")) as f:
        expected = {k: int(v) for k, v in (line.split() for line in f)}

    tree = os.path.join(args.data, "tree")
    floor = [os.path.join(args.build, "floor"), os.path.join(args.data, "VKT.dat"), tree]
    engine = [os.path.join(args.build, "scan_bench"), args.data + "/", tree]
    if not args.cold:
        run(floor)  # warm the page cache and the directory entries
    times = {"floor": [], "engine": []}
    growth = []
    for r in range(args.rounds):
        for name, cmd in (("floor", floor), ("engine", engine)):
            if args.cold:
                drop_caches()
            files, hits, seconds, memory = run(cmd)
            if memory:
                growth.append(memory[1] - memory[0])
            if (files, hits) != (expected["files"], expected["hits"]):
                sys.exit("%s found files %d hits %d, expected %d and %d" %
                         (name, files, hits, expected["files"], expected["hits"]))
            times[name].append(seconds)
        print("round %d: floor %.3f s, engine %.3f s" % (r + 1, times["floor"][-1],
                                                          times["engine"][-1]))
    f, e = statistics.median(times["floor"]), statistics.median(times["engine"])
    print("files %d hits %d" % (expected["files"], expected["hits"]))
    print("median floor %.3f s, engine %.3f s, ratio %.2f" % (f, e, e / f))
    print("per program file: floor %.1f us, engine %.1f us" %
          (f / expected["files"] * 1e6, e / expected["files"] * 1e6))
    print("peak resident size grew by %d to %d kB during the scan" % (min(growth), max(growth)))


if __name__ == "__main__":
    main()
