#!/usr/bin/env python3
"""Start-up under Wine: launch to visible main window, VKT.exe against an
empty Win32 program. VKT.exe's start-up sweeps the running processes for
every library entry (100 snapshot walks each) before its window shows, so a
library of three entries is used. A benchmark, not a test.

  PYTHONPATH=tests/e2e bench/startup_bench.py WIN64_BUILD [--rounds N]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    build = Path(args.build).resolve()
    os.environ["VKT_WIN64_DIR"] = str(build)
    os.environ.setdefault("VKT_E2E_TEMPLATE", str(build / "bench-prefix-template"))
    os.environ.setdefault("VKT_E2E_ARTIFACTS", str(build / "bench-artifacts"))
    from harness import MAIN_TITLE, Vkt, make_library

    empty = Path(tempfile.mkdtemp(prefix="vkt-startup-")) / "empty.exe"
    subprocess.run(["x86_64-w64-mingw32-g++-posix", "-O2", "-static", "-mwindows", "-o", str(empty),
                    str(Path(__file__).with_name("empty_window.cpp"))], check=True)
    library = make_library([("Bench A", "bencha.exe", "AAAA", 4, 0),
                            ("Bench B", "benchb.exe", "BBBB", 4, 0),
                            ("Bench C", "benchc.exe", "CCCC", 4, 0)])

    def launch(program, files, title):
        with Vkt("startup-bench", files=files, program=program) as vkt:
            began = time.monotonic()
            vkt.start(wait_main=False)
            vkt.wait_until(lambda: vkt.find(title=title, timeout=60), timeout=60, what=title,
                           interval=0.01)
            return time.monotonic() - began

    times = {"empty window": [], "VKT.exe": []}
    for _ in range(args.rounds):
        times["empty window"].append(launch(empty, {}, "Empty window"))
        times["VKT.exe"].append(launch(None, {"VKT.dat": library}, MAIN_TITLE))
    for name, values in times.items():
        print(f"{name:>12}: median {statistics.median(values):.3f} s  "
              f"({', '.join(f'{v:.3f}' for v in values)})")
    print(f"       ratio: {statistics.median(times['VKT.exe']) / statistics.median(times['empty window']):.2f}")


if __name__ == "__main__":
    sys.exit(main())
