"""Differential tests of the Win32 backend: the widget gallery under Wine on
a private X display, clicked and typed into with xdotool. Each real input
must leave the objects where the headless objects end with the same input
(the gallery logs both: "expect ..." lines from headless shadows, and the
states it sees).

    python3 gallery_test.py [--screenshot PNG] [--keep]

Environment: VKT_GALLERY (the .exe), VKT_E2E_TEMPLATE (a booted Wine prefix
to copy), VKT_UI_WIN32_WORK (a scratch folder).
"""
import os
import re
import shutil
import subprocess
import sys
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))
from harness import config, prefix  # noqa: E402
from harness.display import Display  # noqa: E402

TIMEOUT = 60


class GallerySession:
    def __init__(self, work):
        self.work = Path(work)
        self.log_path = self.work / "gallery.log"
        self.display = None
        self.proc = None
        self.prefix = self.work / "prefix"

    def start(self, spin_cases="99,4a5,-5,7"):
        if self.work.exists():
            shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir(parents=True)
        template = os.environ.get("VKT_E2E_TEMPLATE") or str(config.template_dir())
        prefix.ensure_template(template)
        prefix.copy(template, self.prefix)
        self.display = Display().start()
        env = config.wine_env(self.prefix, self.display.name)
        # There is no window manager: Wine draws the frames itself, so that
        # captions and borders show on screenshots.
        subprocess.run([config.WINE64, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v",
                        "Decorated", "/d", "N", "/f"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120, check=True)
        env["VKT_GALLERY_LOG"] = "Z:" + str(self.log_path).replace("/", "\\")
        env["VKT_GALLERY_SPIN"] = spin_cases
        exe = os.environ.get("VKT_GALLERY") or str(
            config.win64_dir() / "tests" / "ui-win32" / "vkt_gallery.exe")
        self.proc = subprocess.Popen([config.WINE64, exe], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_line(r"^ready$", timeout=180)
        self.points = {}
        for line in self.lines():
            m = re.match(r"^point (\S+) (-?\d+) (-?\d+)$", line)
            if m:
                self.points[m.group(1)] = (int(m.group(2)), int(m.group(3)))
        # Activation comes after the first click, and moves the focus; input
        # goes in only once the window is active.
        mark = len(self.lines())
        self.click("face")
        self.wait_line(r"^active 1$", 0 if "active 1" in self.lines() else mark)
        return self

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
        if self.proc:
            self.proc.wait(timeout=30)
        prefix.kill_server(self.prefix)
        if self.display:
            self.display.stop()

    def lines(self):
        try:
            return self.log_path.read_text(encoding="utf-8", errors="replace").splitlines()
        except FileNotFoundError:
            return []

    def wait_line(self, pattern, after=0, timeout=TIMEOUT):
        """The first log line from index `after` on matching `pattern`; returns (index, match)."""
        deadline = time.monotonic() + timeout
        regex = re.compile(pattern)
        while True:
            lines = self.lines()
            for i in range(after, len(lines)):
                m = regex.search(lines[i])
                if m:
                    return i, m
            if time.monotonic() > deadline:
                raise AssertionError(f"no log line /{pattern}/ after line {after}; log:\n" +
                                     "\n".join(lines[-30:]))
            if self.proc.poll() is not None:
                raise AssertionError(f"gallery ended; log:\n" + "\n".join(lines[-30:]))
            time.sleep(0.05)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.display.env(), check=True, timeout=30)

    def click(self, point):
        x, y = self.points[point]
        self.xdotool("mousemove", x, y, "click", 1)

    def expectation(self, kind, key):
        for line in self.lines():
            parts = line.split(" ")
            if parts[:3] == ["expect", kind, key]:
                return parts[3]
        raise AssertionError(f"no expectation for {kind} {key}")

    def screenshot(self, path):
        return self.display.screenshot(Path(path))


class GalleryTest(unittest.TestCase):
    # A fresh gallery per test: a click on a tree label may start a label
    # edit later on, which would take the focus from the next test's input.
    def setUp(self):
        work = os.environ.get("VKT_UI_WIN32_WORK") or str(config.REPO / "build" / "ui-win32-work")
        session = GallerySession(work)
        try:
            self.g = session.start()
        except BaseException:
            session.stop()  # tearDown does not run when setUp fails
            raise

    def tearDown(self):
        self.g.stop()

    def last_tree_state(self, node):
        found = None
        for line in self.g.lines():
            m = re.match(rf"^tree {node} object=(\d+) control=(\d+)$", line)
            if m:
                found = (m.group(1), m.group(2))
        return found

    def test_tree_box_toggles_like_toggle_check(self):
        g = self.g
        node = "3"  # "SYSTEM (C:)"
        for _ in range(3):  # ticked -> empty -> ticked -> empty
            before = self.last_tree_state(node)
            self.assertEqual(before[0], before[1], "object and control agree before the click")
            want = g.expectation("toggle", before[0])
            mark = len(g.lines())
            g.click("tree-box-" + node)
            g.wait_line(rf"^tree {node} object={want} control={want}$", mark)

    def test_space_bar_toggles_like_toggle_check(self):
        g = self.g
        node = "4"  # "CD-ROM (E:)"
        mark = len(g.lines())
        g.click("tree-icon-" + node)  # selects without starting a label edit
        g.wait_line(r"^focus tree$", mark)
        for _ in range(2):
            before = self.last_tree_state(node)
            want = g.expectation("toggle", before[0])
            mark = len(g.lines())
            g.xdotool("key", "space")
            g.wait_line(rf"^tree {node} object={want} control={want}$", mark)

    def test_spin_edit_typed_and_left_clamps_like_focus_lost(self):
        g = self.g
        for i, typed in enumerate(["99", "4a5", "-5", "7"]):
            want = g.expectation("spin", typed)
            kept = "".join(c for c in typed if c.isdigit() or c in "+-")
            mark = len(g.lines())
            # Back from the next field with the keyboard: under Wine a click
            # on the field just left by Tab is not taken (see the report).
            if i == 0:
                g.click("spin")
            else:
                g.xdotool("key", "shift+Tab")
            g.wait_line(r"^focus hour$", mark)
            g.xdotool("key", "End", *["BackSpace"] * 6)
            g.xdotool("type", "--delay", "30", "--", typed)
            # The typed text stands unclamped while the focus stays.
            mark, _ = g.wait_line(rf"^spin text={re.escape(kept)} window={re.escape(kept)}$", mark)
            g.xdotool("key", "Tab")
            g.wait_line(rf"^spin text={re.escape(want)} window={re.escape(want)}$", mark)


def main():
    argv = sys.argv[1:]
    if "--screenshot" in argv:
        i = argv.index("--screenshot")
        shot = argv[i + 1]
        work = os.environ.get("VKT_UI_WIN32_WORK") or str(config.REPO / "build" / "ui-win32-work")
        g = GallerySession(work).start()
        try:
            for action in argv[i + 2:]:
                if action.startswith("click:"):
                    g.click(action[6:])
                    time.sleep(0.5)  # a picture for a person to look at, not a test
                elif action.startswith("hover:"):
                    x, y = g.points[action[6:]]
                    g.xdotool("mousemove", x, y)
                    time.sleep(1.5)
            print(g.screenshot(shot))
            print("\n".join(g.lines()))
        finally:
            g.stop()
        return
    unittest.main(argv=[sys.argv[0]] + argv)


if __name__ == "__main__":
    main()
