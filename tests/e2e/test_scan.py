"""Scans under Wine: a drive scan of a mapped test drive, what it lists,
deletes and keeps, the summary and the scan log."""
import datetime
import os
import unittest

from harness import VktTestCase, make_library, minute_stamps

LIBRARY = make_library([("Trojan A", "ta.exe", "TROJ", 4, 0)])


class DriveScanTest(VktTestCase):
    def start_with_test_drive(self, files):
        folder = self.temp_folder(files)
        # Wine's Z: is the whole Unix tree: only C: and the test drive stay.
        vkt = self.vkt(files={"VKT.dat": LIBRARY}, drives={"d": folder, "z": None})
        main = vkt.main_window()
        tree = vkt.control(main, cls="SysTreeView32")
        return folder, vkt, main, tree

    def untick(self, vkt, tree, caption):
        item = next(i for i in vkt.tree_view(tree) if i.text == caption)
        vkt.tree_click(tree, item, part="state")
        vkt.wait_until(lambda: next(i for i in vkt.tree_view(tree) if i.text == caption).state_image == 1,
                       what=f"{caption} unticked")

    def test_all_files_counts_every_entry_but_a_drive_roots_dot_entries(self):
        """Under "All files" every entry counts, a folder's "." and ".."
        too; a drive's root has none on Windows, and none is counted where
        Wine lists them there."""
        folder = self.temp_folder({"a.exe": b"TROJ here", "b.txt": b"clean", "sub/c.txt": b"clean"})
        vkt = self.vkt(files={"VKT.dat": LIBRARY, "Option.ini": b"[Scan]\r\nScanFileType=2\r\n"},
                       drives={"d": folder, "z": None})
        main = vkt.main_window()
        self.untick(vkt, vkt.control(main, cls="SysTreeView32"), " (C:)")
        bar, tools = vkt.hinted_tools(main)
        vkt.click_tool(bar, tools["Begin Scan"].index)
        box = vkt.message_box(timeout=60, title="Scan Over")
        # a.exe, b.txt, sub; then sub's ".", ".." and c.txt.
        self.assertEqual(box.text, "Total scan 6 files,Found 1 hacker or trojan!")
        vkt.answer(box, "OK")
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)

    def test_drive_scan_kills_lists_and_logs(self):
        folder, vkt, main, tree = self.start_with_test_drive({
            "a.exe": b"clean program",
            "locked.exe": b"TROJ locked",
            "sub/trojan.exe": b"TROJAN HORSE",
            "sub/notes.txt": b"TROJ in a text file",
            "sub/deeper/B.EXE": b"nothing here",
        })
        os.chmod(folder / "locked.exe", 0o444)
        self.assertEqual([i.text for i in vkt.tree_view(tree)], ["My Computer", " (C:)", " (D:)"])
        self.untick(vkt, tree, " (C:)")

        bar, tools = vkt.hinted_tools(main)
        self.assertFalse(tools["Stop"].enabled)
        before = datetime.datetime.now(datetime.timezone.utc)
        vkt.click_tool(bar, tools["Begin Scan"].index)
        box = vkt.message_box(timeout=60, title="Scan Over")
        self.assertEqual(box.text, "Total scan 4 files,Found 2 hacker or trojan!")
        self.assertEqual([b.text for b in box.buttons], ["OK"])

        # Behind the box the controls are idle again and the panels final.
        _, tools = vkt.hinted_tools(main)
        self.assertTrue(tools["Begin Scan"].enabled)
        self.assertFalse(tools["Stop"].enabled)
        status = vkt.control(main, cls="msctls_statusbar32")
        # The panels show the scan's counts on a clock of their own.
        vkt.wait_until(lambda: vkt.status_bar(status) == ["Files : 4", "Found : 2", "Scan Over!"],
                       what="the final panels")
        rows = vkt.list_view(vkt.control(main, cls="SysListView32"))["rows"]
        self.assertEqual(sorted(rows), [["Trojan A", r"D:\locked.exe", "Failed"],
                                        ["Trojan A", r"D:\sub\trojan.exe", "Killed"]])
        vkt.screenshot("scan-over")
        vkt.answer(box, "OK")

        self.assertFalse((folder / "sub" / "trojan.exe").exists())
        self.assertTrue((folder / "locked.exe").exists())
        self.assertTrue((folder / "sub" / "notes.txt").exists())
        self.assertTrue((folder / "a.exe").exists())

        log = vkt.program_dir / "scan.log"
        # The file is made before its record is written into it.
        vkt.wait_until(lambda: log.exists() and log.read_bytes().endswith(b"\r\n\r\n"), what="scan.log's record")
        # The record is written once the summary is answered: its minute lies
        # between the scan's start and now.
        after = datetime.datetime.now(datetime.timezone.utc)
        data = log.read_bytes().decode("cp1252")
        first, rest = data.split("\r\n", 1)
        self.assertIn(first, minute_stamps(before, after))
        self.assertEqual(rest, "Files:4\r\nFound:2\r\n\r\n")

        # The program stays (Return after the scan) and ends on request.
        self.assertTrue(vkt.running)
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)

    def test_a_drive_unticked_by_another_program_is_not_scanned(self):
        # An automation tool sets a tick with TVM_SETITEM, which the tree
        # reports to nobody; the scan walks what the tree shows.
        folder_d = self.temp_folder({"d.exe": b"TROJ on D"})
        folder_e = self.temp_folder({"e.exe": b"TROJ on E", "sub/e2.exe": b"TROJ too"})
        vkt = self.vkt(files={"VKT.dat": LIBRARY},
                       drives={"d": folder_d, "e": folder_e, "z": None})
        main = vkt.main_window()
        tree = vkt.control(main, cls="SysTreeView32")
        self.assertEqual([i.text for i in vkt.tree_view(tree)],
                         ["My Computer", " (C:)", " (D:)", " (E:)"])
        self.untick(vkt, tree, " (C:)")
        drive_e = next(i for i in vkt.tree_view(tree) if i.text == " (E:)")
        vkt.tree_set_state(tree, drive_e, 1)
        vkt.wait_until(lambda: next(i for i in vkt.tree_view(tree) if i.text == " (E:)").state_image == 1,
                       what="E: shown unticked")
        bar, tools = vkt.hinted_tools(main)
        vkt.click_tool(bar, tools["Begin Scan"].index)
        box = vkt.message_box(timeout=60, title="Scan Over")
        self.assertEqual(box.text, "Total scan 1 files,Found 1 hacker or trojan!")
        rows = vkt.list_view(vkt.control(main, cls="SysListView32"))["rows"]
        self.assertEqual(rows, [["Trojan A", r"D:\d.exe", "Killed"]])
        vkt.answer(box, "OK")
        self.assertTrue((folder_e / "e.exe").exists())
        self.assertTrue((folder_e / "sub" / "e2.exe").exists())
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)

    def test_begin_scan_with_no_drive_ticked_asks_for_one(self):
        _, vkt, main, tree = self.start_with_test_drive({"a.exe": b"TROJ"})
        self.untick(vkt, tree, " (C:)")
        self.untick(vkt, tree, " (D:)")
        bar, tools = vkt.hinted_tools(main)
        vkt.click_tool(bar, tools["Begin Scan"].index)
        box = vkt.message_box(timeout=30)
        self.assertEqual((box.title, box.text), ("Message", "Please select hard with you want to scan!"))
        vkt.answer(box, "OK")
        _, tools = vkt.hinted_tools(main)
        self.assertTrue(tools["Begin Scan"].enabled)
        self.assertFalse(tools["Stop"].enabled)
        self.assertFalse(vkt.program_dir.joinpath("scan.log").exists())
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
