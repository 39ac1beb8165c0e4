"""End-to-end harness: VKT.exe under Wine on a private X display, driven
from outside by vktdriver.exe. See tests/e2e/README.md."""
from .driver import DriverError, Obj
from .library import make_library
from .scanlog import minute_stamps
from .session import MAIN_TITLE, PROGRAM_DIR, Vkt
from .testcase import VktTestCase

__all__ = ["DriverError", "MAIN_TITLE", "Obj", "PROGRAM_DIR", "Vkt", "VktTestCase", "make_library",
           "minute_stamps"]
