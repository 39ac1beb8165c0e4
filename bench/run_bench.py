#!/usr/bin/env python3
"""Native scan benchmark: the scan engine against its floor.

Builds bench/ (optimised, no sanitizers) into build/bench unless told
otherwise, generates the tree once (seeded, so the same bytes every time),
then runs floor and engine interleaved for N rounds and prints the medians
of their wall and processor times and the ratios. Each must report the
files and hits that the generator expects; a mismatch fails the run. With
--cold the page cache is dropped before each program's run (as root), as
for the first scan after start-up. With --no-read-ahead the engine without
its read-ahead runs in the same rounds too.
A benchmark, not a test: nothing here judges the time.
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def processor_seconds():
    """User and system time of the children waited for so far."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run(cmd):
    before = processor_seconds()
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.split()
    cpu = processor_seconds() - before
    # "files N hits H seconds S", the engine then "idle_kb I peak_kb P"
    memory = (int(out[7]), int(out[9])) if len(out) >= 10 else None
    return int(out[1]), int(out[3]), float(out[5]), memory, cpu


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
    parser.add_argument("--no-read-ahead", action="store_true",
                        help="also run the engine without its read-ahead, in the same rounds")
    args = parser.parse_args()

    build_and_make_tree(args.build, args.data, args.seed, args.files, targets=("floor", "scan_bench"))
    with open(os.path.join(args.data, "expected.txt")) as f:
        expected = {k: int(v) for k, v in (line.split() for line in f)}

    tree = os.path.join(args.data, "tree")
    floor = [os.path.join(args.build, "floor"), os.path.join(args.data, "VKT.dat"), tree]
    engine = [os.path.join(args.build, "scan_bench"), args.data + "/", tree]
    programs = [("floor", floor), ("engine", engine)]
    if args.no_read_ahead:
        programs.append(("alone", [engine[0], "--no-read-ahead", *engine[1:]]))
    if not args.cold:
        run(floor)  # warm the page cache and the directory entries
    times = {name: [] for name, _ in programs}
    cpu = {name: [] for name, _ in programs}
    growth = []
    for r in range(args.rounds):
        # Each takes its turn first: what runs before another (a cache it
        # leaves, a load it meets) is shared out.
        for name, cmd in programs[r % len(programs):] + programs[:r % len(programs)]:
            if args.cold:
                drop_caches()
            files, hits, seconds, memory, processor = run(cmd)
            if memory:
                growth.append(memory[1] - memory[0])
            if (files, hits) != (expected["files"], expected["hits"]):
                sys.exit("%s found files %d hits %d, expected %d and %d" %
                         (name, files, hits, expected["files"], expected["hits"]))
            times[name].append(seconds)
            cpu[name].append(processor)
        print("round %d: %s" % (r + 1, ", ".join("%s %.3f s (processor %.3f s)" %
                                                 (name, times[name][-1], cpu[name][-1])
                                                 for name, _ in programs)), flush=True)
    print("files %d hits %d" % (expected["files"], expected["hits"]))
    wall = {name: statistics.median(t) for name, t in times.items()}
    processor = {name: statistics.median(t) for name, t in cpu.items()}
    f, e = wall["floor"], wall["engine"]
    print("median floor %.3f s, engine %.3f s, ratio %.2f (median of the rounds' ratios %.2f)" %
          (f, e, e / f, statistics.median(x / y for x, y in zip(times["engine"], times["floor"]))))
    print("median processor time: floor %.3f s, engine %.3f s, ratio %.2f" %
          (processor["floor"], processor["engine"], processor["engine"] / processor["floor"]))
    if args.no_read_ahead:
        a = wall["alone"]
        print("engine without read-ahead: median %.3f s, ratio to the floor %.2f; processor time %.3f s, "
              "the engine's with read-ahead %.3f of it (median of the rounds' ratios %.3f)" %
              (a, a / f, processor["alone"], processor["engine"] / processor["alone"],
               statistics.median(x / y for x, y in zip(cpu["engine"], cpu["alone"]))))
    print("per program file: floor %.1f us, engine %.1f us" %
          (f / expected["files"] * 1e6, e / expected["files"] * 1e6))
    print("peak resident size grew by %d to %d kB during the scan" % (min(growth), max(growth)))


if __name__ == "__main__":
    main()
