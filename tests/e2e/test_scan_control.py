"""Scan control under Wine: a one-file scan through the open-file dialog,
pause, continue and stop of a long drive scan, closing the program during a
scan, and the program ending after the summary when the settings ask for it.

Whether a scan runs or holds is judged only by what the program itself
says: the Pause item's caption, which files it reached (rows, deletions),
its final counts; never by how fast a counter moves, since the status bar
shows the scan's progress on a clock of its own."""
import datetime
import re
import unittest

from harness import VktTestCase, make_library, minute_stamps

LIBRARY = make_library([("Trojan A", "ta.exe", "TROJ", 4, 2)])
HIT = b"MZTROJAN"  # "TROJ" at offset 2
IDOK, IDCANCEL = 1, 2
# The Scan menu's items by caption, and whether each is grayed.
IDLE_MENU = {"&Begin": False, "&Pause": True, "S&top": True, "Scan &Folder...": False,
             "&Scan File...": False, "E&xit": False}
SCANNING_MENU = {"&Begin": True, "&Pause": False, "S&top": False, "Scan &Folder...": False,
                 "&Scan File...": False, "E&xit": False}
PAUSED_MENU = {"&Begin": True, "&Continue": False, "S&top": False, "Scan &Folder...": False,
               "&Scan File...": False, "E&xit": False}


def utc_now():
    return datetime.datetime.now(datetime.timezone.utc)


class ScanControlTest(VktTestCase):
    # ---- the main window's parts ---------------------------------------

    @staticmethod
    def click_middle(vkt, rect):
        """A real click in the middle of a screen rectangle. The pointer is
        moved beside it first: xdotool waits in vain for a pointer that is
        already where it is sent, so a second click on the same spot would
        hang."""
        x, y, w, h = rect
        vkt.mouse_move(x + w // 2 + 1, y + h // 2 + 1)
        vkt.mouse_click(x + w // 2, y + h // 2)

    def tool_states(self, vkt, main):
        _, tools = vkt.hinted_tools(main)
        return tools["Begin Scan"].enabled, tools["Stop"].enabled

    def click_tool(self, vkt, main, hint):
        _, tools = vkt.hinted_tools(main)
        self.click_middle(vkt, tools[hint].rect)

    def panels(self, vkt, main):
        return vkt.status_bar(vkt.control(main, cls="msctls_statusbar32"))

    def wait_panels(self, vkt, main, expected):
        """The status bar shows the scan's counts on a clock of its own:
        waits until it shows `expected`."""
        vkt.wait_until(lambda: self.panels(vkt, main) == expected, what=f"the panels {expected}")

    def files_count(self, vkt, main):
        match = re.fullmatch(r"Files : (\d+)", self.panels(vkt, main)[0])
        self.assertIsNotNone(match, self.panels(vkt, main))
        return int(match.group(1))

    def rows(self, vkt, main):
        return vkt.list_view(vkt.control(main, cls="SysListView32"))["rows"]

    def open_scan_menu(self, vkt, main):
        """Pops up the Scan menu; gives {caption: grayed} of its items."""
        self.click_middle(vkt, vkt.control(main, cls="Button", text="&Scan").rect)
        return {i.text: i.grayed for i in vkt.popup_menu()["items"] if not i.separator}

    def scan_menu(self, vkt, main):
        """The Scan menu's items as they stand, read and closed again."""
        items = self.open_scan_menu(vkt, main)
        vkt.key(vkt.popup_menu().hwnd, 0x1B)  # Escape
        vkt.wait_until(lambda: vkt.try_call("menu", timeout=0.2) is None, what="menu closed")
        return items

    def untick(self, vkt, main, caption):
        tree = vkt.control(main, cls="SysTreeView32")
        item = next(i for i in vkt.tree_view(tree) if i.text == caption)
        vkt.tree_click(tree, item, part="state")
        vkt.wait_until(lambda: next(i for i in vkt.tree_view(tree) if i.text == caption).state_image == 1,
                       what=f"{caption} unticked")

    def start_on_drive(self, files, options=None):
        """VKT.exe with a test drive D: as the only ticked drive."""
        folder = files if not isinstance(files, dict) else self.temp_folder(files)
        program_files = {"VKT.dat": LIBRARY}
        if options is not None:
            program_files["Option.ini"] = options
        vkt = self.vkt(files=program_files, drives={"d": folder, "z": None})
        main = vkt.main_window()
        self.untick(vkt, main, " (C:)")
        return folder, vkt, main

    def assert_log(self, vkt, before, files, found, record=0):
        """The `record`th record of scan.log (from 0): written once the
        summary was answered, so its minute lies between `before` and now."""
        log = vkt.program_dir / "scan.log"
        vkt.wait_until(lambda: log.exists() and log.read_bytes().count(b"\r\n\r\n") > record,
                       what=f"scan.log record {record + 1}")
        after = utc_now()
        records = log.read_bytes().decode("cp1252").split("\r\n\r\n")
        self.assertEqual(len(records), record + 2, records)  # each ends in a blank line
        self.assertEqual(records[-1], "")
        first, rest = records[record].split("\r\n", 1)
        self.assertIn(first, minute_stamps(before, after))
        self.assertEqual(rest, f"Files:{files}\r\nFound:{found}")

    def long_tree(self, files=20000):
        """D:\\a with `files` clean programs and the sub-folder D:\\a\\later
        with one more. The walk takes a folder's files before its
        sub-folders, so it reaches later\\ only after every file of a\\."""
        folder = self.temp_folder()
        a = folder / "a"
        (a / "later").mkdir(parents=True)
        for i in range(files):
            (a / f"f{i:05d}.exe").write_bytes(b"clean")
        (a / "later" / "l.exe").write_bytes(b"clean")
        return folder, files + 1

    def begin_scan(self, vkt, main):
        self.click_tool(vkt, main, "Begin Scan")
        vkt.wait_until(lambda: self.tool_states(vkt, main) == (False, True), what="the scan started")

    def pause(self, vkt, main):
        """Pauses from the Scan menu; the proof is the item's new caption."""
        self.assertEqual(self.open_scan_menu(vkt, main), SCANNING_MENU)
        vkt.choose_menu_item("&Pause")
        self.assertEqual(self.scan_menu(vkt, main), PAUSED_MENU)

    def close_picture(self, vkt, main):
        return next(c for c in vkt.children(main) if c["class"] == "Static" and c.pos[:2] == [567, 11])

    # ---- the open-file dialog ------------------------------------------

    def open_dialog(self, vkt, main):
        self.click_tool(vkt, main, "Scan Files")
        return vkt.find(cls="#32770", timeout=30)

    def file_name_box(self, vkt, dialog):
        """Where the user types the file name: Wine's dialog has a combo box
        with an edit inside, Windows' an edit of its own."""
        kids = vkt.children(dialog)
        for cls in ("ComboBoxEx32", "ComboBox"):
            for c in kids:
                if c["class"] == cls and c.id in (0x47C, 0x480):
                    return next((e for e in vkt.children(c) if e["class"] == "Edit"), c)
        return next(c for c in kids if c["class"] == "Edit" and c.id in (0x47C, 0x480))

    # ---- tests ---------------------------------------------------------

    def test_one_file_from_the_open_dialog_is_killed_and_summed_up(self):
        vkt = self.vkt(files={"VKT.dat": LIBRARY})
        target = vkt.prefix / "drive_c" / "Targets" / "Trojan Horse.exe"
        target.parent.mkdir()
        target.write_bytes(HIT)
        main = vkt.main_window()

        dialog = self.open_dialog(vkt, main)
        box = self.file_name_box(vkt, dialog)
        vkt.set_text(box, r"C:\Targets\Trojan Horse.exe")
        vkt.wait_until(lambda: vkt.text(box) == r"C:\Targets\Trojan Horse.exe", what="file name typed")
        before = utc_now()
        vkt.click(vkt.control(dialog, cls="Button", id=IDOK))

        summary = vkt.message_box(timeout=30, title="Scan Over")
        self.assertEqual(summary.text, "Total scan 1 files,Found 1 hacker or trojan!")
        self.assertEqual([b.text for b in summary.buttons], ["OK"])
        self.assertEqual(self.rows(vkt, main), [["Trojan A", r"C:\Targets\Trojan Horse.exe", "Killed"]])
        self.wait_panels(vkt, main, ["Files : 1", "Found : 1", "Scan Over!"])
        self.assertEqual(self.tool_states(vkt, main), (True, False))
        self.assertFalse(target.exists())
        vkt.screenshot("file-scan-over")
        vkt.answer(summary, "OK")
        self.assert_log(vkt, before, 1, 1)

        # Cancelled, the dialog starts nothing, though it chose a file before.
        dialog = self.open_dialog(vkt, main)
        vkt.click(vkt.control(dialog, cls="Button", id=IDCANCEL))
        vkt.wait_gone(dialog)
        self.assertTrue(vkt.no_message_box())
        self.assertEqual(self.rows(vkt, main), [["Trojan A", r"C:\Targets\Trojan Horse.exe", "Killed"]])
        self.assertEqual(self.panels(vkt, main), ["Files : 1", "Found : 1", "Scan Over!"])
        self.assertEqual(self.tool_states(vkt, main), (True, False))
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)

    def test_pause_continue_and_stop_of_a_long_scan(self):
        folder, total = self.long_tree()
        _, vkt, main = self.start_on_drive(folder)
        self.assertEqual(self.scan_menu(vkt, main), IDLE_MENU)

        before = utc_now()
        self.begin_scan(vkt, main)
        self.pause(vkt, main)
        self.assertEqual(self.tool_states(vkt, main), (False, True))
        # A program planted behind every file of a\ while the scan holds in
        # them: it is reached only once the scan goes on.
        planted = folder / "a" / "later" / "planted.exe"
        planted.write_bytes(HIT)
        self.assertEqual(self.scan_menu(vkt, main), PAUSED_MENU)
        self.assertEqual(self.rows(vkt, main), [])
        self.assertTrue(planted.exists())
        self.open_scan_menu(vkt, main)
        vkt.choose_menu_item("&Continue")

        # Continued, the scan walks the rest of the tree, nothing lost and
        # nothing counted twice.
        summary = vkt.message_box(timeout=120, title="Scan Over")
        self.assertEqual(summary.text, f"Total scan {total + 1} files,Found 1 hacker or trojan!")
        self.assertEqual(self.rows(vkt, main), [["Trojan A", r"D:\a\later\planted.exe", "Killed"]])
        self.assertFalse(planted.exists())
        self.wait_panels(vkt, main, [f"Files : {total + 1}", "Found : 1", "Scan Over!"])
        vkt.answer(summary, "OK")
        self.assert_log(vkt, before, total + 1, 1)
        self.assertEqual(self.scan_menu(vkt, main), IDLE_MENU)

        # Paused again, then stopped from the tool bar: the controls are idle
        # at once, and the summary gives the count reached, as the panel does.
        planted.write_bytes(HIT)
        before = utc_now()
        self.begin_scan(vkt, main)
        self.pause(vkt, main)
        self.click_tool(vkt, main, "Stop")
        vkt.wait_until(lambda: self.tool_states(vkt, main) == (True, False), what="the controls idle")
        summary = vkt.message_box(timeout=30, title="Scan Over")
        match = re.fullmatch(r"Total scan (\d+) files,Not found any hacker or trojan!", summary.text)
        self.assertIsNotNone(match, summary.text)
        held = int(match.group(1))
        self.assertLess(held, total)
        self.wait_panels(vkt, main, [f"Files : {held}", "Found : 0", "Scan Over!"])
        self.assertEqual(self.rows(vkt, main), [])
        self.assertTrue(planted.exists())
        vkt.answer(summary, "OK")
        self.assert_log(vkt, before, held, 0, record=1)
        # The next scan's pause item reads "&Pause" again.
        self.assertEqual(self.scan_menu(vkt, main), IDLE_MENU)
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)

    def test_close_picture_ends_a_running_and_a_paused_scan(self):
        for paused in (False, True):
            with self.subTest(paused=paused):
                folder, _ = self.long_tree()
                _, vkt, main = self.start_on_drive(folder)
                self.begin_scan(vkt, main)
                if paused:
                    self.pause(vkt, main)
                else:
                    vkt.wait_until(lambda: self.files_count(vkt, main) > 0, timeout=30,
                                   what="the first files counted")
                self.click_middle(vkt, self.close_picture(vkt, main).rect)
                self.assertEqual(vkt.wait_exit(timeout=10), 0)
                vkt.cleanup()

    def test_exit_after_scan_ends_the_program_once_the_summary_is_answered(self):
        folder, vkt, main = self.start_on_drive(
            {"a.exe": b"clean", "sub/b.exe": HIT, "sub/c.exe": b"clean too"},
            options="[Scan]\r\nScanOver=2\r\n")
        before = utc_now()
        self.click_tool(vkt, main, "Begin Scan")
        summary = vkt.message_box(timeout=30, title="Scan Over")
        self.assertEqual(summary.text, "Total scan 3 files,Found 1 hacker or trojan!")
        self.assertTrue(vkt.running)
        self.assertFalse((vkt.program_dir / "scan.log").exists())
        vkt.answer(summary, "OK")
        self.assertEqual(vkt.wait_exit(), 0)
        self.assert_log(vkt, before, 3, 1)
        self.assertFalse((folder / "sub" / "b.exe").exists())


if __name__ == "__main__":
    unittest.main()
