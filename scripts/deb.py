"""The Debian package of the Linux programs, made from a build folder of the
build users run (-DVKT_PROGRAMS_ONLY=ON):

    deb.py BUILD OUT_FOLDER        (release.py calls make_deb the same way)

It installs the build into a staging tree under /usr (stripped), adds the
Debian files of packaging/debian, the systemd unit (installed, not enabled)
and /etc/logrotate.d/vekturon, and packs it with dpkg-deb, owners root. The
same build gives the same bytes: every time is SOURCE_DATE_EPOCH (else the
last commit's), modes are fixed, and gzip stores neither names nor times."""
import gzip
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PACKAGE, VERSION, ARCH = "vekturon", "1.2", "amd64"
DEB_NAME = f"{PACKAGE}_{VERSION}_{ARCH}.deb"
DEBIAN = ROOT / "packaging" / "debian"
EXAMPLES = ROOT / "docs" / "examples"
PROGRAMS = ["usr/bin/vkt-scan", "usr/bin/vkt-lib"]
DOC = "usr/share/doc/vekturon"
UNIT = "lib/systemd/system/vkt-watch.service"
LOGROTATE = "etc/logrotate.d/vekturon"


class PackageError(Exception):
    pass


def run(command, **kwargs):
    done = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        raise PackageError(f"{' '.join(map(str, command))} failed:\n{done.stdout}{done.stderr}")
    return done.stdout


def gzip_file(source, target):
    """gzip -9n: no file name, no time, the same bytes every time."""
    with open(source, "rb") as data, open(target, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as packed:
            shutil.copyfileobj(data, packed)


def install(build, stage):
    """The build's `cmake --install` under /usr, the programs stripped as
    Debian strips them."""
    if not (build / "CMakeCache.txt").is_file():
        raise PackageError(f"{build} is not a build folder")
    cache = (build / "CMakeCache.txt").read_text()
    if "VKT_PROGRAMS_ONLY:BOOL=ON" not in cache:
        raise PackageError(f"{build} is not a build configured with -DVKT_PROGRAMS_ONLY=ON (never the test build)")
    run(["cmake", "--install", str(build), "--prefix", "/usr"], env={**os.environ, "DESTDIR": str(stage)})
    for program in PROGRAMS:
        if not (stage / program).is_file():
            raise PackageError(f"{program} was not installed; build {build} first")
        run(["strip", "--remove-section=.comment", "--remove-section=.note", "--strip-unneeded",
             str(stage / program)])


def add_debian_files(stage):
    doc = stage / DOC
    shutil.copyfile(DEBIAN / "copyright", doc / "copyright")
    # (A version without a Debian revision makes a native package, whose
    # changelog has no ".Debian" in its name.)
    gzip_file(DEBIAN / "changelog", doc / "changelog.gz")
    (stage / UNIT).parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(EXAMPLES / "vkt-watch.service", stage / UNIT)
    (stage / LOGROTATE).parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(EXAMPLES / "logrotate", stage / LOGROTATE)


def depends(stage):
    """The libraries' packages, as dpkg-shlibdeps finds them for the programs."""
    with tempfile.TemporaryDirectory() as work:
        (Path(work) / "debian").mkdir()
        (Path(work) / "debian" / "control").write_text(
            f"Source: {PACKAGE}\n\nPackage: {PACKAGE}\nArchitecture: {ARCH}\n")
        out = run(["dpkg-shlibdeps", "-O", *(f"-e{stage / p}" for p in PROGRAMS)], cwd=work)
    for line in out.splitlines():
        if line.startswith("shlibs:Depends="):
            return line.split("=", 1)[1]
    raise PackageError(f"dpkg-shlibdeps gave no Depends:\n{out}")


def normalise(stage, epoch):
    """Fixed modes (programs 0755, other files 0644, folders 0755) and times."""
    for folder, folders, files in os.walk(stage):
        for name in folders:
            os.chmod(Path(folder) / name, 0o755)
        for name in files:
            path = Path(folder) / name
            executable = path.relative_to(stage).as_posix() in PROGRAMS
            os.chmod(path, 0o755 if executable else 0o644)
    for path in [stage, *stage.rglob("*")]:
        os.utime(path, (epoch, epoch), follow_symlinks=False)


def write_control(stage, depends_line):
    control = stage / "DEBIAN"
    control.mkdir()
    files = sorted(p for p in stage.rglob("*") if p.is_file() and control not in p.parents)
    size_kib = sum((p.stat().st_size + 1023) // 1024 for p in files) + len(
        [p for p in stage.rglob("*") if p.is_dir() and p != control])
    fields = (DEBIAN / "control").read_text().rstrip("\n").split("\n")
    at = next(i for i, line in enumerate(fields) if line.startswith("Maintainer:")) + 1
    fields[at:at] = [f"Installed-Size: {size_kib}", f"Depends: {depends_line}"]
    (control / "control").write_text("\n".join(fields) + "\n")
    (control / "conffiles").write_text(f"/{LOGROTATE}\n")
    (control / "md5sums").write_text("".join(
        f"{hashlib.md5(p.read_bytes()).hexdigest()}  {p.relative_to(stage).as_posix()}\n" for p in files))


def make_deb(build, out, epoch):
    """Writes OUT/vekturon_1.2_amd64.deb from the build folder; returns its path."""
    build, out = Path(build).resolve(), Path(out).resolve()
    if shutil.which("dpkg-deb") is None or shutil.which("dpkg-shlibdeps") is None:
        raise PackageError("the package needs dpkg-deb and dpkg-shlibdeps (apt-get install dpkg-dev)")
    with tempfile.TemporaryDirectory(dir=out, prefix=".deb-") as work:
        stage = Path(work) / PACKAGE
        stage.mkdir()
        install(build, stage)
        add_debian_files(stage)
        depends_line = depends(stage)
        normalise(stage, epoch)
        write_control(stage, depends_line)
        normalise(stage, epoch)
        target = out / DEB_NAME
        partial = Path(work) / DEB_NAME
        env = {**os.environ, "SOURCE_DATE_EPOCH": str(epoch)}
        run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", str(stage), str(partial)], env=env)
        partial.replace(target)
    return target


if __name__ == "__main__":
    sys.path.insert(0, str(ROOT / "scripts"))
    import release  # noqa: E402  (for the release's time)
    try:
        print(make_deb(sys.argv[1], Path(sys.argv[2]), release.source_date_epoch()))
    except (PackageError, release.ReleaseError, OSError) as e:
        print(f"deb: {e}", file=sys.stderr)
        sys.exit(1)
