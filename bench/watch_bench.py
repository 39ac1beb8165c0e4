#!/usr/bin/env python3
"""vkt-scan --watch: how soon a new file is found, what the watch holds in
memory, and what it costs while nothing arrives.

Builds the optimised native vkt-scan into build/bench (bench/CMakeLists.txt)
and makes the seeded tree once (make_tree.py), then:

1. Latency. vkt-scan --watch --json watches an empty folder with 20
   sub-folders; a generator writes --rate new files a second into them for
   --seconds (each created, written and closed; one in --hit-every carries
   a planted signature, the others are clean program files or other files).
   For each matching file, the time from just after its close to the
   finding's "time" field (the system clock, to the millisecond); median,
   99th percentile and worst, and how many were never found.
2. Memory and idle cost. vkt-scan --watch on the seeded tree (100,000
   files, 5,000 folders: one inotify watch each); after the first scan,
   its resident size is sampled every --sample seconds for --minutes while
   nothing arrives, with the least-squares slope; and its processor time
   (user and system, from /proc) over that quiet time.

A benchmark, not a test: nothing here judges a figure, and CI never runs it.
"""
import argparse
import json
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from datetime import datetime
from pathlib import Path

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from make_tree import ENTRIES, SCRUB  # noqa: E402
from run_bench import build_and_make_tree  # noqa: E402

WATCHING = "vkt-scan: watching"


def start_watch(program, args, env=None):
    """vkt-scan --watch with `args`, once it says it watches; its standard
    output is read line by line on a thread into a list. `program` is the
    command that runs vkt-scan (a list under Wine)."""
    command = program if isinstance(program, list) else [program]
    proc = subprocess.Popen([*command, "--watch", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, bufsize=1, env=env, stdin=subprocess.DEVNULL)
    began = time.perf_counter()
    lines = []
    # Each line with the system clock when it was read: an upper bound of
    # the finding's time, beside the time it carries (to the millisecond,
    # cut, so a lower bound).
    reader = threading.Thread(target=lambda: lines.extend((l, time.time()) for l in iter(proc.stdout.readline, "")),
                              daemon=True)
    reader.start()
    line = proc.stderr.readline()
    if not line.startswith(WATCHING):
        proc.kill()
        sys.exit("vkt-scan did not start watching: %r" % line)
    threading.Thread(target=lambda: [sys.stderr.write("  " + l) for l in iter(proc.stderr.readline, "")],
                     daemon=True).start()
    return proc, lines, reader, time.perf_counter() - began


def stop_watch(proc, reader):
    proc.send_signal(signal.SIGINT)
    code = proc.wait(timeout=60)
    reader.join(timeout=10)
    return code


def hit_bytes(rng):
    _, _, signature, length, offset = ENTRIES[0]
    body = bytearray(rng.randbytes(offset + 200).translate(SCRUB))
    stored = (signature + b"\0")[:length]
    body[offset:offset + len(stored)] = stored
    return bytes(body)


def latency(program, data, rate, seconds, hit_every, seed, wine=None):
    rng = random.Random(seed)
    folder = tempfile.mkdtemp(prefix="vkt-watch-bench-")
    try:
        subfolders = [os.path.join(folder, "d%02d" % i) for i in range(20)]
        for sub in subfolders:
            os.mkdir(sub)
        if wine:
            # The folder is drive W: of a prefix of its own; names come back
            # as Windows names.
            proc, lines, reader, _ = wine(folder)
            unix_name = lambda name: os.path.join(folder, *name[3:].split("\\"))  # noqa: E731
        else:
            proc, lines, reader, _ = start_watch(program, ["--json", "-q", "--library",
                                                           os.path.join(data, "VKT.dat"), folder])
            unix_name = lambda name: name  # noqa: E731
        closed = {}  # path of each matching file: the system clock just after its close
        start = time.perf_counter()
        total = int(rate * seconds)
        batch = max(1, rate // 100)  # written every 10 ms
        for n in range(total):
            if n % batch == 0:
                due = start + n / rate
                pause = due - time.perf_counter()
                if pause > 0:
                    time.sleep(pause)
            is_hit = n % hit_every == 0
            name = "f%06d" % n + (".exe" if is_hit or rng.random() < 0.5 else ".txt")
            path = os.path.join(subfolders[n % len(subfolders)], name)
            body = hit_bytes(rng) if is_hit else rng.randbytes(rng.randrange(16, 2048)).translate(SCRUB)
            with open(path, "wb") as f:
                f.write(body)
            if is_hit:
                closed[path] = time.time()
        wrote = time.perf_counter() - start
        # Every finding, or ten seconds after the last file.
        give_up = time.perf_counter() + 10
        while time.perf_counter() < give_up and len(lines) < len(closed):
            time.sleep(0.05)
        code = stop_watch(proc, reader)
        delays, arrivals = [], []
        found = set()
        twice = 0
        for line, read_at in lines:
            record = json.loads(line)
            if "path" not in record or "time" not in record:
                continue
            record["path"] = unix_name(record["path"])
            stamp = datetime.strptime(record["time"], "%Y-%m-%dT%H:%M:%S.%fZ")
            seen = (stamp - datetime(1970, 1, 1)).total_seconds()
            twice += record["path"] in found
            if record["path"] in closed and record["path"] not in found:
                found.add(record["path"])
                delays.append(seen - closed[record["path"]])
                arrivals.append(read_at - closed[record["path"]])
        print("latency: %d files in %.1f s (%.0f a second), %d matching, %d found, %d never found, %d found again, "
              "exit %d" % (total, wrote, total / wrote, len(closed), len(found), len(closed) - len(found), twice, code))
        for what, values in (("its \"time\" field", delays), ("its line read by the generator", arrivals)):
            if not values:
                continue
            values.sort()
            p99 = values[min(len(values) - 1, int(round(0.99 * (len(values) - 1))))]
            print("  close to %s: median %.1f ms, 99th percentile %.1f ms, worst %.1f ms" %
                  (what, statistics.median(values) * 1000, p99 * 1000, values[-1] * 1000))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def rss_kb(pid, field="VmRSS:"):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    """Processor time of every thread of `pid` so far, to the nanosecond
    where the kernel keeps schedstat (clock ticks of 10 ms cannot tell a
    wake-up a second from none), else from /proc/PID/stat."""
    try:
        total = 0
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        return total / 1e9
    except (OSError, ValueError):
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def slope(points):
    xs = [x for x, _ in points]
    ys = [y for _, y in points]
    mx, my = statistics.fmean(xs), statistics.fmean(ys)
    var = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in points) / var if var else 0.0


class Arrivals:
    """Writes `rate` new files a second into the folders of `tree` on a
    thread (one in `hit_every` matching, the others clean program files or
    other files) and deletes each two seconds later, so the tree stays the
    size it was."""

    def __init__(self, tree, rate, hit_every, seed):
        self.folders = [root for root, _, _ in os.walk(tree)]
        self.rate, self.hit_every = rate, hit_every
        self.rng = random.Random(seed)
        self.written = 0
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        alive = []
        start = time.perf_counter()
        while not self.stopping.is_set():
            due = start + self.written / self.rate
            time.sleep(max(0.0, due - time.perf_counter()))
            is_hit = self.written % self.hit_every == 0
            name = "arrival%07d" % self.written + (".exe" if is_hit or self.rng.random() < 0.5 else ".txt")
            path = os.path.join(self.rng.choice(self.folders), name)
            body = hit_bytes(self.rng) if is_hit else self.rng.randbytes(self.rng.randrange(16, 2048)).translate(SCRUB)
            with open(path, "wb") as f:
                f.write(body)
            alive.append((time.perf_counter(), path))
            self.written += 1
            while alive and alive[0][0] < time.perf_counter() - 2:
                os.unlink(alive.pop(0)[1])
        for _, path in alive:
            os.unlink(path)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.stopping.set()
        self.thread.join()


def sample_resident(pid, minutes, sample):
    """(minute, kB) every `sample` seconds for `minutes`."""
    points = []
    began = time.perf_counter()
    while True:
        at = time.perf_counter() - began
        points.append((at / 60, rss_kb(pid)))
        if at >= minutes * 60:
            return points
        time.sleep(min(sample, minutes * 60 - at))


def describe_resident(what, points):
    sizes = [kb for _, kb in points]
    print("  resident %s: first %d kB, last %d kB, most %d kB; slope %+.1f kB a minute over %.1f min (%d samples)" %
          (what, sizes[0], sizes[-1], max(sizes), slope(points), points[-1][0], len(points)))


def memory_and_idle(program, data, minutes, sample, arrivals, quiet_minutes, hit_every, seed, wine=None):
    tree = os.path.join(data, "tree")
    if wine:
        proc, lines, reader, first_scan = wine(tree, ["-q"])
    else:
        proc, lines, reader, first_scan = start_watch(program, ["-q", "--library", os.path.join(data, "VKT.dat"),
                                                                tree])
    print("memory: first scan and watches of the seeded tree took %.1f s, %d finding lines" %
          (first_scan, len(lines)))
    found_before = len(lines)
    if arrivals and minutes:
        cpu_start = cpu_seconds(proc.pid)
        with Arrivals(tree, arrivals, hit_every, seed) as generator:
            points = sample_resident(proc.pid, minutes, sample)
        busy_cpu = cpu_seconds(proc.pid) - cpu_start
        describe_resident("while %d new files a second arrived (%d in all, %d finding lines)" %
                          (arrivals, generator.written, len(lines) - found_before), points)
        print("  processor time while they arrived: %.2f s, %.2f ms a file" %
              (busy_cpu, 1000 * busy_cpu / max(1, generator.written)))
    cpu_start = cpu_seconds(proc.pid)
    points = sample_resident(proc.pid, quiet_minutes, sample)
    idle_cpu = cpu_seconds(proc.pid) - cpu_start
    peak = rss_kb(proc.pid, "VmHWM:")
    code = stop_watch(proc, reader)
    describe_resident("while nothing arrived", points)
    print("  peak resident size (the first scan's threads included): %d kB" % peak)
    print("  processor time while nothing arrived: %.4f s in %.0f s; exit %d" % (idle_cpu, points[-1][0] * 60, code))


def wine_latency(args):
    build = os.path.abspath(args.wine)
    build_and_make_tree(args.build, args.data, args.seed, targets=("vkt-scan",))
    os.environ["VKT_WIN64_DIR"] = build
    os.environ.setdefault("VKT_E2E_TEMPLATE", os.path.join(build, "bench-prefix-template"))
    os.environ.setdefault("VKT_E2E_ARTIFACTS", os.path.join(build, "bench-artifacts"))
    sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
    from harness import Vkt, config  # reads the folders above
    sessions = []

    def start(folder, options=("--json", "-q")):
        vkt = Vkt("watch-bench", files={"VKT.dat": Path(args.data, "VKT.dat")}, drives={"w": folder},
                  program=os.path.join(build, "src", "cli", "vkt-scan.exe")).setup()
        sessions.append(vkt)
        return start_watch([config.WINE64, "C:\\Vekturon\\vkt-scan.exe"], [*options, "W:\\"], env=vkt.env())

    try:
        if not args.skip_latency:
            latency(None, args.data, args.rate, args.seconds, args.hit_every, args.seed, wine=start)
        if not args.skip_memory:
            memory_and_idle(None, args.data, args.minutes, args.sample, args.arrivals, args.quiet_minutes,
                            args.hit_every, args.seed, wine=start)
    finally:
        for vkt in sessions:
            vkt.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", default="/tmp/vkt-bench-data")
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--seed", type=int, default=2003)
    parser.add_argument("--rate", type=int, default=1000, help="new files a second")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--hit-every", type=int, default=20, help="one matching file in this many")
    parser.add_argument("--minutes", type=float, default=10, help="of arrivals, for memory")
    parser.add_argument("--arrivals", type=int, default=200, help="new files a second while memory is sampled")
    parser.add_argument("--quiet-minutes", type=float, default=3, help="of quiet watching, for memory and idle cost")
    parser.add_argument("--sample", type=float, default=10, help="seconds between memory samples")
    parser.add_argument("--skip-latency", action="store_true")
    parser.add_argument("--skip-memory", action="store_true")
    parser.add_argument("--program", help="this vkt-scan instead of the one built here (an older build, to "
                                          "compare)")
    parser.add_argument("--wine", metavar="WIN64_BUILD",
                        help="vkt-scan.exe of that build under Wine instead (through the end-to-end harness: a "
                             "prefix of its own, the folder as drive W:)")
    args = parser.parse_args()
    if args.wine:
        wine_latency(args)
        return

    build_and_make_tree(args.build, args.data, args.seed, targets=("vkt-scan",))
    program = args.program or os.path.join(args.build, "vkt-scan")
    if not args.skip_latency:
        latency(program, args.data, args.rate, args.seconds, args.hit_every, args.seed)
    if not args.skip_memory:
        memory_and_idle(program, args.data, args.minutes, args.sample, args.arrivals, args.quiet_minutes,
                        args.hit_every, args.seed)


if __name__ == "__main__":
    main()
