"""Builds the release a second time, from a copy of the sources in another
folder, and compares every byte with the release of the given build folders.

    reproduce.py WORK --data DIR --win64 BUILD [--win32 BUILD] [--linux BUILD]

Only what the release needs is built: VKT and vkt-scan of each Windows
build, and natively the build users run (-DVKT_PROGRAMS_ONLY=ON), which
makes the data files of the zips too and, with --linux, is packaged as the
Debian package. Nothing is taken from a compiler cache. On a difference it
names the first differing file (inside the zip too) and the offset, and
exits 1."""
import argparse
import os
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
JOBS = "2"


def run(command, log, **kwargs):
    with open(log, "w") as out:
        done = subprocess.run(command, stdout=out, stderr=subprocess.STDOUT, **kwargs)
    if done.returncode != 0:
        sys.stdout.write(Path(log).read_text()[-6000:])
        raise SystemExit(f"failed ({done.returncode}): {' '.join(map(str, command))}")


def copy_sources(target):
    """The files of the checkout as they are now (committed or not)."""
    listed = subprocess.run(["git", "-C", str(ROOT), "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True, check=True).stdout
    for name in filter(None, listed.decode().split("\0")):
        source = ROOT / name
        if source.is_file():  # (a file deleted but not yet committed is gone)
            (target / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, target / name)


def first_difference(a, b):
    """Offset of the first differing byte, or None."""
    if a == b:
        return None
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def describe(name, a, b):
    at = first_difference(a, b)
    return f"{name}: first difference at offset {at} (sizes {len(a)} and {len(b)})"


def compare_zips(name, first, second):
    with zipfile.ZipFile(first) as one, zipfile.ZipFile(second) as two:
        names_one, names_two = one.namelist(), two.namelist()
        if names_one != names_two:
            return f"{name}: entries differ: {names_one} / {names_two}"
        for entry in names_one:
            a, b = one.read(entry), two.read(entry)
            if a != b:
                return f"{name}: {describe(entry, a, b)}"
        for a, b in zip(one.infolist(), two.infolist()):
            if (a.date_time, a.external_attr, a.extra) != (b.date_time, b.external_attr, b.extra):
                return f"{name}: {a.filename}: time or attributes differ"
    return None


def compare(first, second):
    """Every file of the first release against the second; messages of the differences."""
    problems = []
    files = sorted(p.relative_to(first) for p in first.rglob("*") if p.is_file())
    theirs = sorted(p.relative_to(second) for p in second.rglob("*") if p.is_file())
    if files != theirs:
        problems.append(f"different files: {[str(f) for f in files]} / {[str(f) for f in theirs]}")
    for name in files:
        a, b = (first / name).read_bytes(), (second / name).read_bytes() if (second / name).is_file() else b""
        if a == b:
            continue
        message = describe(str(name), a, b)
        if name.suffix == ".zip":
            message += "\n  " + (compare_zips(str(name), first / name, second / name) or "same contents")
        problems.append(message)
    return problems, len(files), sum((first / f).stat().st_size for f in files)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("work", type=Path)
    parser.add_argument("--data", type=Path, required=True)
    parser.add_argument("--win64", type=Path, required=True)
    parser.add_argument("--win32", type=Path)
    parser.add_argument("--linux", type=Path)
    args = parser.parse_args()

    epoch = subprocess.run(["git", "-C", str(ROOT), "log", "-1", "--format=%ct"],
                           capture_output=True, text=True, check=True).stdout.strip()
    env = {k: v for k, v in os.environ.items()
           if k not in ("CMAKE_CXX_COMPILER_LAUNCHER", "CMAKE_C_COMPILER_LAUNCHER",
                        "VKT_SIGN_CERT", "VKT_SIGN_KEY", "VKT_SIGN_TIMESTAMP")}
    env.update(SOURCE_DATE_EPOCH=epoch, CCACHE_DISABLE="1")

    work = args.work.resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    builds = [("win64", args.win64)] + ([("win32", args.win32)] if args.win32 else [])

    def make_release(script_root, data, folders, linux, out, log):
        command = [sys.executable, str(script_root / "scripts/release.py"), "--data", str(data), "--out", str(out)]
        for arch, folder in folders:
            command += [f"--{arch}", str(folder)]
        if linux:
            command += ["--linux", str(linux)]
        run(command, log, env=env)

    make_release(ROOT, args.data, builds, args.linux, work / "first", work / "first.log")

    source = work / "elsewhere" / "src"
    copy_sources(source)
    build = work / "elsewhere" / "build"
    toolchains = {"win64": "mingw-x86_64", "win32": "mingw-i686"}
    second = []
    for arch, _ in builds:
        folder = build / arch
        run(["cmake", "-S", source, "-B", folder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
             f"-DCMAKE_TOOLCHAIN_FILE={source}/cmake/{toolchains[arch]}.cmake"],
            work / f"{arch}.configure.log", env=env)
        run(["cmake", "--build", folder, "-j", JOBS, "--target", "VKT", "vkt-scan"], work / f"{arch}.log", env=env)
        second.append((arch, folder))
    native = build / "native"
    run(["cmake", "-S", source, "-B", native, "-G", "Ninja", "-DVKT_PROGRAMS_ONLY=ON", "-DVKT_WINDOWS_DATA=ON"],
        work / "native.configure.log", env=env)
    run(["cmake", "--build", native, "-j", JOBS, "--target", "all", "vkt_data"], work / "native.log", env=env)

    make_release(source, native / "data", second, native if args.linux else None, work / "second", work / "second.log")

    problems, count, size = compare(work / "first", work / "second")
    if problems:
        print("The second build differs from the first:")
        print("\n".join(problems))
        return 1
    print(f"The second build, in {work / 'elsewhere'}, gave the same {count} files ({size} bytes).")
    shutil.rmtree(work / "elsewhere")
    return 0


if __name__ == "__main__":
    sys.exit(main())
