#!/usr/bin/env python3
"""Lays out the program folders and makes the zips people download.

    release.py --data DIR [--win64 BUILD] [--win32 BUILD] [--linux BUILD] --out DIR

For each Windows build given (x86_64 first: the program every test drives
and the one to offer first), OUT/win64 or OUT/win32 gets VKT.exe, vkt-scan.exe
and the data files, and OUT gets Vekturon-2003-Build-1.2-win64.zip (or -win32)
with the same files in a folder "Vekturon", plus SHA256SUMS of the zips.
Each zip and folder also holds a SHA256SUMS of its own files. With --linux
(a build folder configured with -DVKT_PROGRAMS_ONLY=ON, never the test
build) OUT also gets the Debian package vekturon_1.2_amd64.deb (scripts/deb.py),
whose line follows the zips' in SHA256SUMS.

The same sources give the same bytes: the zip entries come in a fixed order,
carry the commit's time (SOURCE_DATE_EPOCH, else the time of the checkout's
last commit) and fixed attributes, and nothing of the build machine.

Signing: with VKT_SIGN_CERT and VKT_SIGN_KEY naming a code-signing
certificate and its private key (PEM or DER files), both programs of each
zip are signed with Authenticode by osslsigncode before the checksums are
taken; VKT_SIGN_TIMESTAMP may name a time-stamp server (RFC 3161) to ask.
Without them nothing is signed.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

import deb

ROOT = Path(__file__).resolve().parent.parent
RELEASE = "Vekturon-2003-Build-1.2"
FOLDER_IN_ZIP = "Vekturon"
PROGRAMS = [("VKT.exe", "src/main"), ("vkt-scan.exe", "src/cli")]
DATA_FILES = ["VKT.dat", "Process.ini", "beep.wav", "Help.chm"]
SUMS = "SHA256SUMS"
# Windows' Explorer reads only the DOS bits; unzip on Unix the mode bits.
FILE_ATTRIBUTES = (0o100644 << 16) | 0x20
FOLDER_ATTRIBUTES = (0o040755 << 16) | 0x10
UNIX = 3


class ReleaseError(Exception):
    pass


def zip_name(arch):
    return f"{RELEASE}-{arch}.zip"


def source_date_epoch():
    """The time every zip entry carries: the commit's, never the clock's."""
    given = os.environ.get("SOURCE_DATE_EPOCH")
    if given:
        if not given.isdigit():
            raise ReleaseError(f"SOURCE_DATE_EPOCH is not a number of seconds: {given!r}")
        return int(given)
    try:
        out = subprocess.run(["git", "-C", str(ROOT), "log", "-1", "--format=%ct"],
                             capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError) as e:
        raise ReleaseError("set SOURCE_DATE_EPOCH: the sources are not a git checkout "
                           f"whose last commit gives the release its time ({e})") from e
    return int(out)


def zip_time(epoch):
    # Zip times have no zone, start in 1980 and count seconds in twos; UTC
    # keeps them the same everywhere, and an odd second is dropped here so the
    # time given is the time stored.
    year, month, day, hour, minute, second = max(time.gmtime(epoch)[:6], (1980, 1, 1, 0, 0, 0))
    return (year, month, day, hour, minute, second - second % 2)


def signing():
    """(certificate, key, time-stamp URL or None), or None when not signing."""
    cert, key = os.environ.get("VKT_SIGN_CERT"), os.environ.get("VKT_SIGN_KEY")
    if not cert and not key:
        return None
    if not cert or not key:
        raise ReleaseError("signing needs both VKT_SIGN_CERT (certificate) and VKT_SIGN_KEY (private key)")
    for name, path in (("VKT_SIGN_CERT", cert), ("VKT_SIGN_KEY", key)):
        if not Path(path).is_file():
            raise ReleaseError(f"{name}: no such file: {path}")
    if shutil.which("osslsigncode") is None:
        raise ReleaseError("signing needs osslsigncode (apt-get install osslsigncode)")
    return cert, key, os.environ.get("VKT_SIGN_TIMESTAMP") or None


def sign(source, target, how):
    cert, key, timestamp = how
    website = (ROOT / "assets/website.txt").read_text().strip()
    command = ["osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256",
               "-n", "Vekturon", "-i", website]
    if timestamp:
        command += ["-ts", timestamp]
    command += ["-in", str(source), "-out", str(target)]
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        raise ReleaseError(f"signing {source.name} failed:\n{run.stdout}{run.stderr}")


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def sums_text(folder, names):
    # The format `sha256sum -c` reads: digest, two spaces, name, LF.
    return "".join(f"{sha256(folder / name)}  {name}\n" for name in names)


def write_zip(path, folder, names, epoch):
    """The folder's files under FOLDER_IN_ZIP/, in the given order, each with
    the same time and attributes."""
    when = zip_time(epoch)
    partial = path.with_name(path.name + ".part")
    with zipfile.ZipFile(partial, "w") as archive:
        entry = zipfile.ZipInfo(FOLDER_IN_ZIP + "/", when)
        entry.create_system, entry.external_attr = UNIX, FOLDER_ATTRIBUTES
        archive.writestr(entry, b"")
        for name in names:
            entry = zipfile.ZipInfo(f"{FOLDER_IN_ZIP}/{name}", when)
            entry.create_system, entry.external_attr = UNIX, FILE_ATTRIBUTES
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, (folder / name).read_bytes(), compresslevel=9)
    partial.replace(path)


def release(arch, build_dir, data_dir, out, epoch, how):
    """Lays out OUT/arch and writes its zip; returns the zip's path."""
    sources = [(name, build_dir / sub / name) for name, sub in PROGRAMS]
    sources += [(name, data_dir / name) for name in DATA_FILES]
    for _, source in sources:
        if not source.is_file():
            raise ReleaseError(f"{source} is missing; build it first")
    names = [name for name, _ in sources] + [SUMS]
    with tempfile.TemporaryDirectory(dir=out, prefix=f".{arch}-") as stage:
        stage = Path(stage)
        for name, source in sources:
            if how and name.endswith(".exe"):
                sign(source, stage / name, how)
            else:
                shutil.copyfile(source, stage / name)
        (stage / SUMS).write_text(sums_text(stage, names[:-1]), newline="\n")
        path = out / zip_name(arch)
        write_zip(path, stage, names, epoch)
        # The program folder holds what the zip holds; files a run of the
        # program left there (Option.ini, scan.log) stay.
        folder = out / arch
        folder.mkdir(exist_ok=True)
        for name in names:
            shutil.copyfile(stage / name, folder / name)
    return path


def main(argv):
    parser = argparse.ArgumentParser(description="Lays out and zips the release.")
    parser.add_argument("--data", type=Path, required=True, help="folder of VKT.dat, Process.ini, beep.wav, Help.chm")
    parser.add_argument("--win64", type=Path, help="build folder of the x86_64 Windows build")
    parser.add_argument("--win32", type=Path, help="build folder of the i686 Windows build")
    parser.add_argument("--linux", type=Path, help="build folder of the Linux programs (-DVKT_PROGRAMS_ONLY=ON)")
    parser.add_argument("--out", type=Path, required=True, help="folder for the program folders and zips")
    args = parser.parse_args(argv)
    builds = [(arch, folder) for arch, folder in (("win64", args.win64), ("win32", args.win32)) if folder]
    try:
        if not builds:
            raise ReleaseError("give --win64 and/or --win32 (VKT_WIN64_DIR, VKT_WIN32_DIR)")
        epoch = source_date_epoch()
        how = signing()
        args.out.mkdir(parents=True, exist_ok=True)
        zips = [release(arch, folder, args.data, args.out, epoch, how) for arch, folder in builds]
        package = deb.make_deb(args.linux, args.out, epoch) if args.linux else None
        summed = [z.name for z in zips] + ([package.name] if package else [])
        (args.out / SUMS).write_text(sums_text(args.out, summed), newline="\n")
    except (ReleaseError, deb.PackageError, OSError) as e:
        print(f"release: {e}", file=sys.stderr)
        return 1
    for arch, _ in builds:
        print(f"{args.out / arch}: {', '.join(name for name, _ in PROGRAMS)}, {', '.join(DATA_FILES)}, {SUMS}")
    for z in zips:
        print(f"{z}{' (signed)' if how else ''}")
    if package:
        print(package)
    print(args.out / SUMS)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
