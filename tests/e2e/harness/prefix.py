"""Wine prefixes for the tests.

Booting a prefix takes many seconds, so one template is booted per build
folder and every test gets a copy of it. The copy hard-links the files that
nothing writes (Wine's own DLLs) and copies the registry files, which the
wine server rewrites; so a copy costs a fraction of a second and no space.

    python3 -m harness template [--fresh] [TEMPLATE]   make sure the template exists
"""
import fcntl
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

from . import config

# Raise when what goes into the template changes, so old ones are rebuilt.
_LAYOUT = "1"
_STAMP = ".vkt-template"


def _wine_version():
    out = subprocess.run([config.WINE64, "--version"], capture_output=True, text=True, timeout=60)
    return out.stdout.strip()


def _stamp_text():
    return f"{_wine_version()} layout {_LAYOUT}\n"


def boot(prefix, log=None):
    """Boots a new prefix at `prefix` (which must not exist); returns seconds taken."""
    prefix = Path(prefix)
    env = config.wine_env(prefix)
    start = time.monotonic()
    out = log or subprocess.DEVNULL
    subprocess.run([config.WINE64, "wineboot", "--init"], env=env, stdout=out, stderr=out,
                   stdin=subprocess.DEVNULL, timeout=600, check=True)
    # A crash must end the process, not wait for someone to close a dialog.
    subprocess.run([config.WINE64, "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog",
                    "/t", "REG_DWORD", "/d", "0", "/f"], env=env, stdout=out, stderr=out,
                   stdin=subprocess.DEVNULL, timeout=120, check=True)
    subprocess.run([config.WINESERVER, "-w"], env=env, timeout=120, check=True)
    return time.monotonic() - start


def ensure_template(template=None, fresh=False, log=None):
    """Boots the template unless a complete one of this Wine is there.
    Safe to call from several processes at once."""
    template = Path(template or config.template_dir())
    template.parent.mkdir(parents=True, exist_ok=True)
    with open(str(template) + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        stamp = template / _STAMP
        wanted = _stamp_text()
        if not fresh and stamp.is_file() and stamp.read_text() == wanted:
            return None
        work = template.with_name(template.name + f".new-{os.getpid()}")
        shutil.rmtree(work, ignore_errors=True)
        seconds = boot(work, log)
        (work / _STAMP).write_text(wanted)
        shutil.rmtree(template, ignore_errors=True)
        work.rename(template)
        return seconds


def copy(template, target):
    """A private prefix at `target` made from `template`."""
    template, target = Path(template), Path(target)
    subprocess.run(["cp", "-a", "--link", str(template), str(target)], check=True, timeout=120)
    for reg in target.glob("*.reg"):
        data = reg.read_bytes()
        reg.unlink()
        reg.write_bytes(data)
    return target


def kill_server(prefix, timeout=30):
    """Ends every Wine process of the prefix and waits for the server;
    raises RuntimeError when it still runs after `timeout` seconds."""
    env = config.wine_env(prefix)
    try:
        subprocess.run([config.WINESERVER, "-k"], env=env, timeout=timeout,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([config.WINESERVER, "-w"], env=env, timeout=timeout,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        raise RuntimeError(f"the wine server of {prefix} still runs after {timeout} s") from None


def main(argv):
    fresh = "--fresh" in argv
    args = [a for a in argv if not a.startswith("--")]
    template = Path(args[0]) if args else config.template_dir()
    seconds = ensure_template(template, fresh=fresh, log=sys.stderr)
    if seconds is None:
        print(f"template prefix up to date: {template}")
    else:
        print(f"template prefix booted in {seconds:.1f} s: {template}")
    return 0
