#!/usr/bin/env python3
"""vkt-scan --all-files against the floor and against yara -r.

Builds bench/ (optimised, no sanitizers) into build/bench, makes the seeded
tree once (make_tree.py), warms the cache, then runs in interleaved rounds:
the single-threaded floor opening every file (floor --all-files), native
vkt-scan --all-files (one job per core), and yara -r with rules that say
what the library says (each entry's bytes at its offset). All three must
report the same number of files and hits; a mismatch ends the run. Times
are wall-clock times of the whole process; medians are printed with the
ratios. With --cold the page cache is dropped before each program's run
(as root), as for the first scan after start-up or a nightly one. --jobs
takes several counts (--jobs 1,8,32): each is a program of its own in the
rounds. A benchmark, not a test: nothing here judges the time.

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
from run_bench import build_and_make_tree, drop_caches  # noqa: E402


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


def timed(name, cmd, ok_codes=(0,)):
    """Runs cmd; gives its output and wall time, and adds its processor
    time (user and system, all threads) to CPU[name]."""
    cpu = cpu_of_children()
    start = time.perf_counter()
    done = subprocess.run(cmd, capture_output=True, text=True)
    took = time.perf_counter() - start
    CPU.setdefault(name, []).append(cpu_of_children() - cpu)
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
    parser.add_argument("--jobs", default="default", help="vkt-scan --jobs, one or more counts split by "
                        "commas, 'default' for none given (default: its own)")
    parser.add_argument("--cold", action="store_true", help="drop the page cache before each run (root)")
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
    scanner = [os.path.join(args.build, "vkt-scan"), "--all-files", "--library", library, tree]
    programs = [("floor", floor)]
    for jobs in args.jobs.split(","):
        given = jobs != "default"
        name = "vkt-scan" + (" --jobs " + jobs if given else "")
        programs.append((name, scanner[:1] + (["--jobs", jobs] if given else []) + scanner[1:]))
    programs.append(("yara", ["yara", "-r", rules, tree]))

    expected = floor_counts(timed("warm-up", floor)[0])  # also warms the page cache
    times = {name: [] for name, _ in programs}
    for r in range(args.rounds):
        for name, cmd in programs:
            if args.cold:
                drop_caches()
            out, took = timed(name, cmd, ok_codes=(0, 1))
            times[name].append(took)
            if name == "floor":
                got = floor_counts(out)
            elif name == "yara":
                got = (expected[0], len(out.splitlines()))  # yara prints hits only
            else:
                got = scan_counts(out)
            if got != expected:
                sys.exit("%s found files %d hits %d, expected %d and %d" % (name, *got, *expected))
        print("round %d: %s" % (r + 1, ", ".join("%s %.3f s" % (n, times[n][-1]) for n, _ in programs)))
    print("files %d hits %d%s" % (*expected, ", cold" if args.cold else ""))
    f = statistics.median(times["floor"])
    y = statistics.median(times["yara"])
    fc = statistics.median(CPU["floor"])
    for name, _ in programs:
        t = statistics.median(times[name])
        c = statistics.median(CPU[name])
        print("%-22s wall %.3f s (%.2f of the floor's; yara %.1f times it), processor %.3f s (%.2f of the "
              "floor's)" % (name, t, t / f, y / t, c, c / fc))


if __name__ == "__main__":
    main()
