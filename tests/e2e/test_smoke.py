"""VKT.exe starts under Wine, shows its main window and ends cleanly."""
import os
import subprocess
import unittest

from harness import MAIN_TITLE, VktTestCase, make_library
from harness import config

LIBRARY = make_library([("Smoke Trojan", "smoketrj.exe", "SMOKE", 5, 0)])


class SmokeTest(VktTestCase):
    def test_main_window_closes_with_exit_code_0(self):
        vkt = self.vkt(files={"VKT.dat": LIBRARY})
        main = vkt.main_window()
        self.assertEqual(main.text, MAIN_TITLE)
        self.assertTrue(main.visible)
        self.assertEqual(main.owner, 0, "the main window is a top-level window of its own")
        self.assertTrue(vkt.no_message_box(), "a readable VKT.dat gives no box at start-up")
        vkt.screenshot("main-window")
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(timeout=30), 0)


class ShippedBuildTest(unittest.TestCase):
    def test_win32_build_is_32_bit(self):
        if not os.environ.get("VKT_WIN32_DIR"):
            self.skipTest("no i686 build given (VKT_WIN32_DIR)")
        exe = config.win32_dir() / "src" / "main" / "VKT.exe"
        kind = subprocess.run(["file", "-b", str(exe)], capture_output=True, text=True, check=True).stdout
        self.assertTrue(kind.startswith("PE32 executable (GUI) Intel 80386"), kind)


if __name__ == "__main__":
    unittest.main()
