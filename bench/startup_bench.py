#!/usr/bin/env python3
"""Start-up under Wine: launch to visible main window, VKT.exe against an
empty Win32 program, with the shipped library and with a generated library
whose record claims 1,000 entries. Optionally an older VKT.exe runs in the
same rounds, for a before-and-after in the same minutes. A benchmark, not a
test.

  PYTHONPATH=tests/e2e bench/startup_bench.py WIN64_BUILD [--rounds N]
      [--old OLD_VKT.exe] [--data DATA_DIR] [--dpi DPI]

WIN64_BUILD needs the targets VKT and vktdriver; DATA_DIR (default: the
native build's data folder) holds the shipped VKT.dat.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path
import time


def generated_library(make_library):
    """Three entries and a stored count of 1,000, followed by the slots a
    1,000-entry library would need. The reader uses three entries and
    ignores everything past the 384-byte record; start-up must cost the
    same as with three."""
    record = make_library([("Bench A", "bencha.exe", "AAAA", 4, 0),
                           ("Bench B", "benchb.exe", "BBBB", 4, 0),
                           ("Bench C", "benchc.exe", "CCCC", 4, 0)], count=1000)
    rest = b"".join(f"Bench {i:04d}".encode().ljust(25, b"\0") + f"b{i:04d}.exe".encode().ljust(15, b"\0")
                    for i in range(4, 1001))
    return record + rest


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--old", help="an older VKT.exe to time in the same rounds")
    parser.add_argument("--data", help="folder of the shipped VKT.dat")
    parser.add_argument("--dpi", type=int, default=96, help="the screen's scale (96 is 100 %%)")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    os.environ["VKT_WIN64_DIR"] = str(build)
    os.environ.setdefault("VKT_E2E_TEMPLATE", str(build / "bench-prefix-template"))
    os.environ.setdefault("VKT_E2E_ARTIFACTS", str(build / "bench-artifacts"))
    from harness import MAIN_TITLE, Vkt, make_library
    from harness import config

    shipped = Path(args.data or config.data_dir()) / "VKT.dat"
    libraries = {"shipped": shipped.read_bytes(), "1,000": generated_library(make_library)}

    scratch = tempfile.TemporaryDirectory(prefix="vkt-startup-")
    empty = Path(scratch.name) / "empty.exe"
    subprocess.run(["x86_64-w64-mingw32-g++-posix", "-O2", "-static", "-mwindows", "-o", str(empty),
                    str(Path(__file__).with_name("empty_window.cpp"))], check=True)
    programs = {"new": config.vkt_exe()}
    if args.old:
        old = Path(args.old).resolve()
        if old.name != "VKT.exe":  # the program folder needs it under its own name
            raise SystemExit("--old must name a file called VKT.exe")
        programs["old"] = old

    def launch(program, files, title):
        """Seconds from launch to the visible window; the main window's
        result rows (the start-up sweep's finds) or None."""
        with Vkt("startup-bench", files=files, program=program, dpi=args.dpi) as vkt:
            began = time.monotonic()
            vkt.start(wait_main=False)
            window = vkt.wait_until(lambda: vkt.find(title=title, timeout=60), timeout=60, what=title,
                                    interval=0.01)
            took = time.monotonic() - began
            rows = None
            if program is not empty:
                rows = vkt.list_view(vkt.control(window, cls="SysListView32"))["rows"]
                if not vkt.no_message_box():
                    raise SystemExit(f"{program}: a message box at start-up")
            return took, rows

    variants = [("empty window", empty, {}, "Empty window")]
    for label, program in programs.items():
        for library, data in libraries.items():
            variants.append((f"{label} VKT.exe, {library}", program, {"VKT.dat": data}, MAIN_TITLE))

    times = {name: [] for name, *_ in variants}
    finds = {}
    for round_ in range(args.rounds):
        # A different order each round, so that no variant always runs
        # right after the same neighbour.
        shift = round_ % len(variants)
        for name, program, files, title in variants[shift:] + variants[:shift]:
            took, rows = launch(program, files, title)
            times[name].append(took)
            if rows is not None:
                finds.setdefault(name, rows)
                if rows != finds[name]:
                    raise SystemExit(f"{name}: rows {rows} after {finds[name]}")
    if len({repr(rows) for rows in finds.values()}) > 1:
        raise SystemExit(f"the variants found different things: {finds}")

    # Beside the difference of the medians, the median of each round's own
    # difference: the load of a shared machine drifts between rounds more
    # than within one.
    floor = times["empty window"]
    for name, values in times.items():
        median = statistics.median(values)
        paired = statistics.median(v - e for v, e in zip(values, floor))
        print(f"{name:>24}: median {median:.3f} s  {median - statistics.median(floor):+.3f} s  "
              f"paired {paired:+.3f} s  ({', '.join(f'{v:.3f}' for v in values)})")
    print(f"start-up rows, every VKT.exe variant: {next(iter(finds.values()), None)}")
    scratch.cleanup()


if __name__ == "__main__":
    sys.exit(main())
