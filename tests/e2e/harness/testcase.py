"""unittest base class for the end-to-end tests."""
import shutil
import tempfile
import unittest
from pathlib import Path

from . import config
from .session import Vkt


class VktTestCase(unittest.TestCase):
    """Gives each test its own VKT run (self.vkt(...)); screenshots a
    failing test and cleans everything up afterwards, pass or fail."""

    def vkt(self, files=None, drives=None, start=True, program=None, dpi=96, name=None):
        """A prepared program folder and prefix, at the screen scale `dpi`;
        started unless start=False (then call .start() yourself, e.g. after
        adding files). `name` tells apart the runs of one test."""
        run = self.id() + (f".{name}" if name else "")
        session = Vkt(run, files=files, drives=drives, program=program, dpi=dpi).setup()
        self._sessions = getattr(self, "_sessions", []) + [session]
        self.addCleanup(self._finish, session)
        if start:
            session.start()
        return session

    def _finish(self, session):
        outcome = getattr(self, "_outcome", None)
        if outcome is not None and not getattr(outcome, "success", True):
            session.screenshot("failure")
        session.cleanup()

    def temp_folder(self, files=None):
        """A temporary folder (removed after the test) holding `files`
        {relative path: bytes}, e.g. to map as a drive."""
        folder = Path(tempfile.mkdtemp(prefix="vkt-e2e-files-"))
        self.addCleanup(shutil.rmtree, folder, True)
        for name, data in (files or {}).items():
            path = folder / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
        return folder

    @staticmethod
    def data_file(name):
        """A data file as the build makes it (VKT.dat, Process.ini,
        beep.wav, Help.chm), for files={...}; skips the test when the
        build has not made it."""
        path = config.data_dir() / name
        if not path.is_file():
            raise unittest.SkipTest(f"{path} is not built")
        return Path(path)
