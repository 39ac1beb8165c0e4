#!/usr/bin/env python3
"""vkt-scan --all-files against the floor and against yara -r.

Builds bench/ (optimised, no sanitizers) into build/bench, makes the seeded
tree once (make_tree.py), warms the cache, then runs in interleaved rounds:
the single-threaded floor opening every file (floor --all-files), native
vkt-scan --all-files (one job per core), and yara -r with rules that say
what the library says (each entry's bytes at its offset). All three must
report the same number of files and hits; a mismatch ends the run. Times
are wall-clock times of the whole process; medians are printed with the
ratios. A benchmark, not a test: nothing here judges the time.

yara is Debian's package (apt-get install yara), wanted only here.
"""
import argparse
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from make_tree import ENTRIES  # noqa: E402
from run_bench import build_and_make_tree  # noqa: E402


def yara_rules():
    """One rule per library entry: the bytes a match needs at its offset
    (the signature, and its NUL when the entry reads past it)."""
    rules = []
    for i, (_, _, signature, length, offset) in enumerate(ENTRIES, start=1):
        needed = signature + (b"\0" if length > len(signature) else b"")
        hex_bytes = " ".join("%02X" % b for b in needed)
        rules.append("rule entry%d { strings: $s = { %s } condition: $s at %d }" % (i, hex_bytes, offset))
    return "\n".join(rules) + "\n"


def cpu_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


CPU = {}


def timed(cmd, ok_codes=(0,)):
    """Runs cmd; gives its output and wall time, and adds its processor
    time (user and system, all threads) to CPU[cmd[0]]."""
    cpu = cpu_of_children()
    start = time.perf_counter()
    done = subprocess.run(cmd, capture_output=True, text=True)
    took = time.perf_counter() - start
    CPU.setdefault(cmd[0], []).append(cpu_of_children() - cpu)
    if done.returncode not in ok_codes:
        sys.exit("%s failed (%d): %s" % (cmd[0], done.returncode, done.stderr))
    return done.stdout, took


def floor_counts(out):
    words = out.split()
    return int(words[1]), int(words[3])


def scan_counts(out):
    files = int(re.search(r"^Scanned files: (\d+)$", out, re.M).group(1))
    found = int(re.search(r"^Found: (\d+)$", out, re.M).group(1))
    return files, found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", default="/tmp/vkt-bench-data")
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seed", type=int, default=2003)
    parser.add_argument("--jobs", type=int, default=0, help="vkt-scan --jobs (default: its own)")
    args = parser.parse_args()
    if not shutil.which("yara"):
        sys.exit("yara is missing: apt-get install yara")

    build_and_make_tree(args.build, args.data, args.seed, targets=("floor", "vkt-scan"))
    library = os.path.join(args.data, "VKT.dat")
    tree = os.path.join(args.data, "tree")
    rules = os.path.join(args.data, "entries.yar")
    with open(rules, "w") as f:
        f.write(yara_rules())

    floor = [os.path.join(args.build, "floor"), "--all-files", library, tree]
    scan = [os.path.join(args.build, "vkt-scan"), "--all-files", "--library", library, tree]
    if args.jobs:
        scan[1:1] = ["--jobs", str(args.jobs)]
    yara = ["yara", "-r", rules, tree]

    expected = floor_counts(timed(floor)[0])  # also warms the page cache
    times = {"floor": [], "vkt-scan": [], "yara": []}
    for r in range(args.rounds):
        out, took = timed(floor)
        got = floor_counts(out)
        times["floor"].append(took)
        out, took = timed(scan, ok_codes=(0, 1))
        times["vkt-scan"].append(took)
        if scan_counts(out) != expected:
            sys.exit("vkt-scan found files %d hits %d, the floor %d and %d" % (*scan_counts(out), *expected))
        out, took = timed(yara)
        times["yara"].append(took)
        yara_hits = len(out.splitlines())
        if got != expected or yara_hits != expected[1]:
            sys.exit("floor %s, yara hits %d, expected %s" % (got, yara_hits, expected))
        print("round %d: floor %.3f s, vkt-scan %.3f s, yara %.3f s" %
              (r + 1, times["floor"][-1], times["vkt-scan"][-1], times["yara"][-1]))
    f, s, y = (statistics.median(times[k]) for k in ("floor", "vkt-scan", "yara"))
    print("files %d hits %d" % expected)
    print("median floor %.3f s, vkt-scan %.3f s, yara %.3f s" % (f, s, y))
    print("vkt-scan / floor %.2f, yara / vkt-scan %.1f" % (s / f, y / s))
    # Processor time does not wait for a busy machine's other work.
    fc = statistics.median(CPU[floor[0]][1:])  # after the warm-up
    sc, yc = (statistics.median(CPU[cmd[0]]) for cmd in (scan, yara))
    print("median processor time: floor %.3f s, vkt-scan %.3f s, yara %.3f s" % (fc, sc, yc))


if __name__ == "__main__":
    main()
