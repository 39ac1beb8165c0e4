"""Scan control under Wine: a one-file scan through the open-file dialog,
pause, continue and stop of a long drive scan, and the program ending after
the summary when the settings ask for it."""
import datetime
import re
import time
import unittest

from harness import VktTestCase, make_library

LIBRARY = make_library([("Trojan A", "ta.exe", "TROJ", 4, 2)])
HIT = b"MZTROJAN"  # "TROJ" at offset 2
IDOK, IDCANCEL = 1, 2
# The Scan menu's items by caption, and whether each is grayed.
IDLE_MENU = {"&Begin": False, "&Pause": True, "S&top": True, "Scan &Folder...": False,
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

    def assert_log(self, vkt, before, after, files, found):
        log = vkt.program_dir / "scan.log"
        vkt.wait_until(log.exists, what="scan.log")
        # The record is written once the summary is answered: its minute lies
        # between the scan's start and now.
        after = utc_now()
        stamps = {f"Date :{t.month}/{t.day}/{t.year} {t.hour}:{t.minute}"
                  for t in (before, after, before + (after - before) / 2)}
        first, rest = log.read_bytes().decode("cp1252").split("\r\n", 1)
        self.assertIn(first, stamps)
        self.assertEqual(rest, f"Files:{files}\r\nFound:{found}\r\n\r\n")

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
        after = utc_now()
        self.assertEqual(summary.text, "Total scan 1 files,Found 1 hacker or trojan!")
        self.assertEqual([b.text for b in summary.buttons], ["OK"])
        self.assertEqual(self.rows(vkt, main), [["Trojan A", r"C:\Targets\Trojan Horse.exe", "Killed"]])
        self.assertEqual(self.panels(vkt, main), ["Files : 1", "Found : 1", "Scan Over!"])
        self.assertEqual(self.tool_states(vkt, main), (True, False))
        self.assertFalse(target.exists())
        vkt.screenshot("file-scan-over")
        vkt.answer(summary, "OK")
        self.assert_log(vkt, before, after, 1, 1)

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

    def wait_still(self, vkt, main):
        """Waits until the file counter holds still; gives its value."""
        last = [None]

        def still():
            now = self.files_count(vkt, main)
            if now == last[0]:
                return str(now)
            last[0] = now
            time.sleep(0.5)
            return None
        return int(vkt.wait_until(still, timeout=10, what="the file counter to stop"))

    def wait_moving(self, vkt, main, beyond):
        return vkt.wait_until(lambda: self.files_count(vkt, main) > beyond and self.files_count(vkt, main),
                              timeout=20, what=f"the file counter beyond {beyond}")

    def test_pause_continue_and_stop_of_a_long_scan(self):
        folder = self.temp_folder()
        total = 0
        for a in range(30):
            for b in range(8):
                sub = folder / f"dir{a:02d}" / f"sub{b}"
                sub.mkdir(parents=True)
                for c in range(100):
                    (sub / f"f{c:03d}.exe").write_bytes(b"clean")
                    total += 1
        _, vkt, main = self.start_on_drive(folder)
        self.assertEqual(self.scan_menu(vkt, main), IDLE_MENU)

        before = utc_now()
        self.click_tool(vkt, main, "Begin Scan")
        self.wait_moving(vkt, main, 0)
        self.assertEqual(self.tool_states(vkt, main), (False, True))

        scanning = {"&Begin": True, "&Pause": False, "S&top": False, "Scan &Folder...": False,
                    "&Scan File...": False, "E&xit": False}
        self.assertEqual(self.open_scan_menu(vkt, main), scanning)
        vkt.choose_menu_item("&Pause")
        held = self.wait_still(vkt, main)
        self.assertLess(held, total)
        paused = dict(scanning)
        paused["&Continue"] = paused.pop("&Pause")
        self.assertEqual(self.open_scan_menu(vkt, main), paused)
        # Held, not merely slow: still the same after the menu round trip.
        self.assertEqual(self.files_count(vkt, main), held)
        self.assertEqual(self.tool_states(vkt, main), (False, True))
        vkt.choose_menu_item("&Continue")
        moved = self.wait_moving(vkt, main, held)

        # Paused again, then stopped from the tool bar.
        self.assertEqual(self.open_scan_menu(vkt, main), scanning)
        vkt.choose_menu_item("&Pause")
        held = self.wait_still(vkt, main)
        self.assertGreater(held, moved - 1)
        self.click_tool(vkt, main, "Stop")
        self.assertEqual(self.tool_states(vkt, main), (True, False))

        summary = vkt.message_box(timeout=30, title="Scan Over")
        after = utc_now()
        self.assertEqual(summary.text, f"Total scan {held} files,Not found any hacker or trojan!")
        self.assertEqual(self.panels(vkt, main), [f"Files : {held}", "Found : 0", "Scan Over!"])
        vkt.answer(summary, "OK")
        self.assert_log(vkt, before, after, held, 0)
        self.assertEqual(self.scan_menu(vkt, main), IDLE_MENU)
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)

    def test_exit_after_scan_ends_the_program_once_the_summary_is_answered(self):
        folder, vkt, main = self.start_on_drive(
            {"a.exe": b"clean", "sub/b.exe": HIT, "sub/c.exe": b"clean too"},
            options="[Scan]\r\nScanOver=2\r\n")
        before = utc_now()
        self.click_tool(vkt, main, "Begin Scan")
        summary = vkt.message_box(timeout=30, title="Scan Over")
        after = utc_now()
        self.assertEqual(summary.text, "Total scan 3 files,Found 1 hacker or trojan!")
        self.assertTrue(vkt.running)
        self.assertFalse((vkt.program_dir / "scan.log").exists())
        vkt.answer(summary, "OK")
        self.assertEqual(vkt.wait_exit(), 0)
        self.assert_log(vkt, before, after, 3, 1)
        self.assertFalse((folder / "sub" / "b.exe").exists())


if __name__ == "__main__":
    unittest.main()
