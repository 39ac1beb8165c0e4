"""The process sweep under Wine: library programs running when VKT.exe
starts, or when a scan starts, are terminated and listed."""
import subprocess
import unittest

from harness import PROGRAM_DIR, VktTestCase, config, make_library

# A small program of ours that stays alive with a window until it is ended;
# copied under the image names of the library.
FIXTURE = config.driver_exe().with_name("vktfixture.exe")
DUMMY = "sweepdmy.exe"
# Running under this name, but listed in upper case: must survive.
CASE_DUMMY = "casedmy.exe"

ENTRIES = [
    ("Sweep Dummy", DUMMY, "SWEEPSIG", 8, 0),
    ("Not Running", "absent.exe", "ABSENTSIG", 9, 0),
    ("Case Dummy", CASE_DUMMY.upper(), "CASESIG", 7, 0),
]
LIBRARY = make_library(ENTRIES)


class SweepTest(VktTestCase):
    def prepare(self, drives=None):
        return self.vkt(start=False, drives=drives,
                        files={"VKT.dat": LIBRARY, DUMMY: FIXTURE, CASE_DUMMY: FIXTURE})

    def pids(self, vkt, name):
        return {p.pid for p in vkt.call("processes")["processes"] if p.name == name}

    def start_dummy(self, vkt, name):
        """Starts one more copy of the program called `name` in the test's
        prefix; waits until Windows lists it; gives (Popen, Windows pid)."""
        before = self.pids(vkt, name)
        proc = subprocess.Popen([config.WINE64, PROGRAM_DIR + "\\" + name], env=vkt.env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.addCleanup(self.end_dummy, proc)
        pid = vkt.wait_until(lambda: next(iter(self.pids(vkt, name) - before), None),
                             timeout=60, what=f"{name} running")
        return proc, pid

    @staticmethod
    def end_dummy(proc):
        if proc.poll() is None:
            proc.kill()
        proc.wait()

    def rows(self, vkt, main):
        return vkt.list_view(vkt.control(main, cls="SysListView32"))["rows"]

    def start_with_two_copies_running(self, vkt):
        """Two copies of the dummy and one of its name in other letter case
        run when VKT.exe starts: both copies are killed and listed, nothing
        else. Returns the main window."""
        first, _ = self.start_dummy(vkt, DUMMY)
        second, _ = self.start_dummy(vkt, DUMMY)
        other, other_pid = self.start_dummy(vkt, CASE_DUMMY)

        main = vkt.start()
        # One row per killed copy; nothing for the entry that does not run,
        # nor for the name that differs only in letter case.
        self.assertEqual(self.rows(vkt, main), [["Sweep Dummy", DUMMY, "Killed"],
                                                ["Sweep Dummy", DUMMY, "Killed"]])
        self.assertEqual(first.wait(timeout=30), 0)
        self.assertEqual(second.wait(timeout=30), 0)
        vkt.wait_until(lambda: not self.pids(vkt, DUMMY), timeout=30, what="no copy of the dummy left")
        self.assertEqual(self.pids(vkt, CASE_DUMMY), {other_pid})
        self.assertIsNone(other.poll())
        self.assertTrue(vkt.no_message_box())
        return main

    def test_start_up_kills_every_running_copy_and_lists_each(self):
        vkt = self.prepare()
        main = self.start_with_two_copies_running(vkt)
        # Sweep rows are no scan: the counters stay untouched.
        status = vkt.control(main, cls="msctls_statusbar32")
        self.assertEqual(vkt.status_bar(status), ["Files : 0", "Found : 0", "Path : "])
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)

    def test_a_library_claiming_1000_entries_sweeps_as_its_three(self):
        vkt = self.vkt(start=False, files={"VKT.dat": make_library(ENTRIES, count=1000),
                                           DUMMY: FIXTURE, CASE_DUMMY: FIXTURE})
        main = self.start_with_two_copies_running(vkt)
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)

    def test_scan_start_sweeps_again_above_the_hits(self):
        folder = self.temp_folder({"hit.exe": b"SWEEPSIG here"})
        vkt = self.prepare(drives={"d": folder, "z": None})
        self.start_dummy(vkt, DUMMY)
        main = vkt.start()
        self.assertEqual(self.rows(vkt, main), [["Sweep Dummy", DUMMY, "Killed"]])

        tree = vkt.control(main, cls="SysTreeView32")
        c_drive = next(i for i in vkt.tree_view(tree) if i.text == " (C:)")
        vkt.tree_click(tree, c_drive, part="state")
        vkt.wait_until(lambda: next(i for i in vkt.tree_view(tree) if i.text == " (C:)").state_image == 1,
                       what="C: unticked")
        # Started after the start-up sweep: the scan's own sweep catches it.
        # Its window may cover the tool bar, so the button is pressed by its
        # command rather than by the mouse.
        late, _ = self.start_dummy(vkt, DUMMY)
        bar, tools = vkt.hinted_tools(main)
        vkt.press_tool(bar, tools["Begin Scan"].index)

        box = vkt.message_box(timeout=60, title="Scan Over")
        self.assertEqual(box.text, "Total scan 1 files,Found 1 hacker or trojan!")
        # The start-up row is gone; the scan-start sweep's row stands first.
        self.assertEqual(self.rows(vkt, main), [["Sweep Dummy", DUMMY, "Killed"],
                                                ["Sweep Dummy", r"D:\hit.exe", "Killed"]])
        self.assertEqual(late.wait(timeout=30), 0)
        vkt.answer(box, "OK")
        self.assertFalse((folder / "hit.exe").exists())
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
