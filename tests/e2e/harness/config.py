"""Where things are: set by the build (tests/e2e/CMakeLists.txt) through the
environment, with defaults that fit a checkout built by scripts/test.sh."""
import os
from pathlib import Path

REPO = Path(__file__).resolve().parents[3]
WINE64 = "/usr/lib/wine/wine64"
WINESERVER = "/usr/bin/wineserver"


def _path(name, default):
    value = os.environ.get(name)
    return Path(value) if value else Path(default)


def win64_dir():
    return _path("VKT_WIN64_DIR", REPO / "build" / "win64")


def win32_dir():
    return _path("VKT_WIN32_DIR", REPO / "build" / "win32")


def vkt_exe():
    return win64_dir() / "src" / "main" / "VKT.exe"


def driver_exe():
    return _path("VKT_DRIVER", win64_dir() / "tests" / "e2e" / "driver" / "vktdriver.exe")


def artifacts_dir():
    return _path("VKT_E2E_ARTIFACTS", REPO / "build" / "native" / "e2e-artifacts")


def template_dir():
    return _path("VKT_E2E_TEMPLATE", REPO / "build" / "native" / "e2e-prefix-template")


def data_dir():
    """Where the native build makes the data files (VKT.dat, Process.ini,
    beep.wav, Help.chm)."""
    return _path("VKT_DATA_DIR", REPO / "build" / "native" / "data")


def wine_env(prefix, display=None):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WINEPREFIX")}
    env.update(
        WINEPREFIX=str(prefix),
        WINEDEBUG="-all",
        # No Mono/Gecko installers, no desktop menu entries.
        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
    )
    if display:
        env["DISPLAY"] = display
    return env
