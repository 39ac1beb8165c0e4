#!/usr/bin/env python3
"""The scan benchmark under Wine, driven through the end-to-end harness.

One VKT.exe run in a prefix of its own, with the benchmark tree mapped as
drive V: and Wine's Z: removed. Every drive but V: is unticked once; then,
for each round, the Windows floor (floor_win.exe, in the same prefix) runs,
and "Begin Scan" is pressed and the time taken until the "Scan Over" box
shows is read. Both must report the files and hits the tree was made with.
It also reads the processor time VKT.exe and its GUI thread spent during
each scan, and prints each hit's parts as timed by a build carrying
bench/hit_timing.patch. A benchmark, not a test: nothing here judges the
time.

  PYTHONPATH=tests/e2e bench/wine_bench.py DATA WIN64_BUILD FLOOR_EXE [--rounds N]

WIN64_BUILD is the x86_64 build folder (VKT.exe and vktdriver.exe); the
harness's template prefix and its pictures go below it, so runs of other
people stay apart.
"""
import argparse
import os
import re
import statistics
import sys
import time
from pathlib import Path

OPTIONS = "[Scan]\r\nScanFileType=1\r\nScanOver=1\r\nFound=3\r\n"  # program files, ignore hits
def memory_kb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {field} for process {pid}")


def cpu_seconds(stat_path):
    # utime and stime, the 14th and 15th fields, after the command's parenthesis.
    with open(stat_path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def use_build(build):
    """Points the end-to-end harness at the x86_64 build folder; its
    template prefix and pictures go below it, so runs of others stay apart.
    Call before the harness is imported."""
    os.environ["VKT_WIN64_DIR"] = str(build)
    os.environ.setdefault("VKT_E2E_TEMPLATE", str(build / "bench-prefix-template"))
    os.environ.setdefault("VKT_E2E_ARTIFACTS", str(build / "bench-artifacts"))


def tick_only_drive_v(vkt, main_window):
    """Leaves V: the one drive ticked in the drive tree."""
    tree = vkt.control(main_window, cls="SysTreeView32")
    for item in vkt.tree_view(tree):
        if item.level == 1 and ("(V:)" in item.text) != (item.state_image == 2):
            vkt.tree_click(tree, item, part="state")
    vkt.wait_until(lambda: [i.text for i in vkt.tree_view(tree) if i.state_image == 2 and i.level == 1]
                   == [i.text for i in vkt.tree_view(tree) if "(V:)" in i.text],
                   what="only V: ticked")


def reset_peak(pid):
    # "5" resets the peak resident size (VmHWM) to the present one.
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")


SUMMARY = re.compile(r"Total scan (\d+) files,(?:Found (\d+) hacker or trojan|Not found any hacker or trojan)!")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("data")
    parser.add_argument("build")
    parser.add_argument("floor")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--sound", help="beep.wav for both: each hit is announced, as the program does")
    args = parser.parse_args()
    data, build = Path(args.data).resolve(), Path(args.build).resolve()
    use_build(build)
    from harness import Vkt  # reads the folders above

    with open(data / "expected.txt") as f:
        expected = {k: int(v) for k, v in (line.split() for line in f)}
    want = (expected["files"], expected["hits"])

    files = {"VKT.dat": data / "VKT.dat", "Option.ini": OPTIONS, "floor_win.exe": Path(args.floor)}
    if args.sound:
        files["beep.wav"] = Path(args.sound)
    with Vkt("wine-bench", files=files, drives={"v": data / "tree", "z": None}) as vkt:
        main_window = vkt.start(timeout=120)
        tick_only_drive_v(vkt, main_window)
        bar, tools = vkt.hinted_tools(main_window)
        begin = tools["Begin Scan"]

        times = {"floor": [], "VKT.exe": []}
        growth = {"floor": [], "VKT.exe": []}
        cpu = {"GUI thread": [], "VKT.exe": []}
        pid = vkt.proc.pid  # the Wine process that runs VKT.exe
        # Its first thread is the program's main thread, the GUI thread.
        gui_stat, all_stat = f"/proc/{pid}/task/{pid}/stat", f"/proc/{pid}/stat"
        timing = vkt.program_dir / "hit-timing.txt"  # written by a build with bench/hit_timing.patch
        floor_cmd = ("C:\\Vekturon\\floor_win.exe", "C:\\Vekturon\\VKT.dat", "V:\\")
        if args.sound:
            floor_cmd += ("C:\\Vekturon\\beep.wav",)
        vkt.run_wine(*floor_cmd)  # warm the cache and Wine's own
        for r in range(args.rounds + 1):
            code, out = vkt.run_wine(*floor_cmd, timeout=3600)
            fields = out.split()  # "files N hits H seconds S"
            floor = (int(fields[1]), int(fields[3])), float(fields[5])
            floor_growth = int(fields[7])

            reset_peak(pid)
            before = memory_kb(pid, "VmRSS")
            gui_before, all_before = cpu_seconds(gui_stat), cpu_seconds(all_stat)
            started = time.monotonic()
            vkt.click_tool(bar, begin.index)
            box = vkt.message_box(timeout=3600, title="Scan Over")
            took = time.monotonic() - started
            vkt_growth = memory_kb(pid, "VmHWM") - before
            gui_cpu, all_cpu = cpu_seconds(gui_stat) - gui_before, cpu_seconds(all_stat) - all_before
            match = SUMMARY.fullmatch(box.text)
            vkt.answer(box, "OK")
            vkt.wait_until(lambda: vkt.hinted_tools(main_window)[1]["Begin Scan"].enabled,
                           timeout=60, what="Begin Scan enabled again")
            scan = (int(match[1]), int(match[2] or 0)) if match else box.text, took
            for name, (found, seconds) in (("floor", floor), ("VKT.exe", scan)):
                if found != want:
                    sys.exit(f"{name} found {found}, expected files {want[0]} hits {want[1]}")
            if r == 0:
                print("warm-up round: floor %.3f s, VKT.exe %.3f s" % (floor[1], took))
                continue  # the first scan also fills Wine's caches
            times["floor"].append(floor[1])
            times["VKT.exe"].append(took)
            growth["floor"].append(floor_growth)
            growth["VKT.exe"].append(vkt_growth)
            cpu["GUI thread"].append(gui_cpu)
            cpu["VKT.exe"].append(all_cpu)
            print("round %d: floor %.3f s +%d kB, VKT.exe %.3f s +%d kB, processor %.2f s (GUI thread %.2f s)" %
                  (r, floor[1], floor_growth, took, vkt_growth, all_cpu, gui_cpu), flush=True)
            if timing.exists():
                print("  hits timed on the GUI thread:", timing.read_text().strip().splitlines()[-1], flush=True)
        vkt.close(main_window)
        vkt.wait_exit(timeout=60)

    f, e = statistics.median(times["floor"]), statistics.median(times["VKT.exe"])
    print("files %d hits %d" % want)
    print("median floor %.3f s, VKT.exe %.3f s, ratio %.2f" % (f, e, e / f))
    print("peak resident size grew during the scan: floor %d kB, VKT.exe %d kB (medians)" %
          (statistics.median(growth["floor"]), statistics.median(growth["VKT.exe"])))
    print("processor time of VKT.exe during the scan: %.2f s, of it the GUI thread %.2f s (medians)" %
          (statistics.median(cpu["VKT.exe"]), statistics.median(cpu["GUI thread"])))


if __name__ == "__main__":
    main()
