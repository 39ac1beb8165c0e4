#!/usr/bin/env python3
"""What reading ahead costs VKT.exe under Wine on a warm tree.

Two VKT.exe sessions of the same build, each in a prefix and on a display
of its own, the benchmark tree mapped as drive V: in both: in one V: is a
fixed drive, where the program reads ahead of its scan; in the other Wine
is told V: is a network drive (HKLM\\Software\\Wine\\Drives), where it
does not. Each round scans in both, taking turns at going first (every
drive but V: unticked, program files, "Ignore"), and runs the Windows floor
in both prefixes, which shows the drive's type changes nothing else of what
reading costs. Per scan: the wall time from "Begin Scan" to the "Scan Over"
box, the processor time of VKT.exe's process (all its threads) and of its
prefix's wine server, and the most threads VKT.exe ran during the scan
(the readers show there). The first round is a warm-up. All must report
the files and hits the tree was made with.
A benchmark, not a test: nothing here judges the time.

  PYTHONPATH=tests/e2e bench/wine_read_ahead.py DATA WIN64_BUILD FLOOR_EXE [--rounds N]

FLOOR_EXE is floor_win.exe as bench/wine_bench.sh builds it.
"""
import argparse
import os
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

from wine_bench import OPTIONS, SUMMARY, cpu_seconds, tick_only_drive_v, use_build



def wine_server_of(prefix):
    """The pid of the wine server that serves `prefix`: it works in a
    folder named after the prefix's device and inode."""
    st = os.stat(prefix)
    folder = "server-%x-%x" % (st.st_dev, st.st_ino)
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.path.basename(os.readlink(f"/proc/{pid}/cwd")) == folder:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    if b"wineserver" in os.path.basename(f.read().split(b"\0")[0]):
                        return int(pid)
        except OSError:
            continue
    raise RuntimeError(f"no wine server for {prefix}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("data")
    parser.add_argument("build")
    parser.add_argument("floor")
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()
    data, build = Path(args.data).resolve(), Path(args.build).resolve()
    use_build(build)
    from harness import Vkt, config  # reads the folders above
    from harness.session import Vkt as Session

    class NetworkDriveV(Session):
        """V: as a network drive, set before anything of the session runs:
        Wine's mount manager reads the drives' types when it starts."""

        def map_drive(self, letter, target):
            super().map_drive(letter, target)
            if letter.lower() != "v":
                return
            env = config.wine_env(self.prefix)
            subprocess.run([config.WINE64, "reg", "add", r"HKLM\Software\Wine\Drives", "/v", "v:",
                            "/t", "REG_SZ", "/d", "network", "/f"], env=env, stdin=subprocess.DEVNULL,
                           stdout=self._log, stderr=self._log, timeout=120, check=True)
            subprocess.run([config.WINESERVER, "-w"], env=env, timeout=120, check=True)

    with open(data / "expected.txt") as f:
        expected = {k: int(v) for k, v in (line.split() for line in f)}
    want = (expected["files"], expected["hits"])
    files = {"VKT.dat": data / "VKT.dat", "Option.ini": OPTIONS, "floor_win.exe": Path(args.floor)}
    drives = {"v": data / "tree", "z": None}
    floor_cmd = ("C:\\Vekturon\\floor_win.exe", "C:\\Vekturon\\VKT.dat", "V:\\")

    def prepare(vkt):
        main_window = vkt.start(timeout=120)
        tick_only_drive_v(vkt, main_window)  # a network drive may not be ticked at the start
        bar, tools = vkt.hinted_tools(main_window)
        vkt.run_wine(*floor_cmd)  # warm the cache and Wine's own
        return main_window, bar, tools["Begin Scan"].index, wine_server_of(vkt.prefix)

    def scan(vkt, main_window, bar, begin, server):
        pid = vkt.proc.pid
        cpu, server_cpu = cpu_seconds(f"/proc/{pid}/stat"), cpu_seconds(f"/proc/{server}/stat")
        most_threads = [len(os.listdir(f"/proc/{pid}/task"))]
        done = threading.Event()

        def count_threads():
            while not done.wait(0.05):
                most_threads.append(len(os.listdir(f"/proc/{pid}/task")))

        counter = threading.Thread(target=count_threads)
        counter.start()
        started = time.monotonic()
        vkt.click_tool(bar, begin)
        box = vkt.message_box(timeout=3600, title="Scan Over")
        took = time.monotonic() - started
        done.set()
        counter.join()
        cpu, server_cpu = cpu_seconds(f"/proc/{pid}/stat") - cpu, cpu_seconds(f"/proc/{server}/stat") - server_cpu
        vkt.answer(box, "OK")
        vkt.wait_until(lambda: vkt.hinted_tools(main_window)[1]["Begin Scan"].enabled,
                       timeout=60, what="Begin Scan enabled again")
        match = SUMMARY.fullmatch(box.text)
        if not match or (int(match[1]), int(match[2] or 0)) != want:
            sys.exit(f"VKT.exe reported {box.text!r}, expected files {want[0]} hits {want[1]}")
        return took, cpu, server_cpu, max(most_threads)

    def floor(vkt):
        code, out = vkt.run_wine(*floor_cmd, timeout=3600)
        fields = out.split()  # "files N hits H seconds S"
        if (int(fields[1]), int(fields[3])) != want:
            sys.exit(f"floor found {out}")
        return float(fields[5])

    results = {"read ahead": [], "alone": []}
    floors = {"read ahead": [], "alone": []}
    with Vkt("wine-read-ahead", files=files, drives=drives) as fixed, \
            NetworkDriveV("wine-read-ahead-network", files=files, drives=drives) as network:
        sessions = {"read ahead": (fixed, prepare(fixed)), "alone": (network, prepare(network))}
        names = list(sessions)
        for r in range(args.rounds + 1):
            for name in names[r % 2:] + names[:r % 2]:
                vkt, ready = sessions[name]
                floor_took = floor(vkt)
                result = scan(vkt, *ready)
                if r == 0:
                    print("warm-up round: %s %.3f s (floor %.3f s)" % (name, result[0], floor_took), flush=True)
                    continue
                results[name].append(result)
                floors[name].append(floor_took)
                print("round %d: %-10s wall %.3f s, processor %.2f s + wine server %.2f s, threads up to %d; "
                      "floor %.3f s" % (r, name, *result, floor_took), flush=True)
        for vkt, ready in sessions.values():
            vkt.close(ready[0])
            vkt.wait_exit(timeout=60)

    print("files %d hits %d; medians of %d rounds:" % (want[0], want[1], args.rounds))
    median = {name: [statistics.median(x) for x in zip(*rows)] for name, rows in results.items()}
    for name in names:
        wall, cpu, server, threads = median[name]
        print("%-10s wall %.3f s, processor %.3f s, with the wine server's %.3f s, threads up to %d; floor %.3f s"
              % (name, wall, cpu, cpu + server, threads, statistics.median(floors[name])))
    on, off = median["read ahead"], median["alone"]
    paired = statistics.median(a[1] / b[1] for a, b in zip(results["read ahead"], results["alone"]))
    print("read ahead / alone: wall %.3f, processor %.3f (median of the rounds' ratios %.3f), "
          "with the wine server's %.3f" % (on[0] / off[0], on[1] / off[1], paired,
                                           (on[1] + on[2]) / (off[1] + off[2])))


if __name__ == "__main__":
    main()
