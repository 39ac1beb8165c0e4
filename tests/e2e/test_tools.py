"""The tools under Wine: the process manager lists and ends processes, the
update wizard runs to "No any update data!", the about box closes on a
click."""
import subprocess
import unittest

from harness import VktTestCase, make_library
from harness import config

LIBRARY = make_library([("Tools Trojan", "tooltrj.exe", "TOOLS", 5, 0)])
PROCESS_INI = (
    "[Other]\r\n"
    "cmd.exe=not this section\r\n"
    "[Process]\r\n"
    "CMD.EXE=  Test dummy  \r\n"
    "vkt.exe=\"Vekturon itself\"\r\n"
    "explorer.exe=\r\n"
)
# What Process.ini gives, by lower-case image name.
DESCRIPTIONS = {"cmd.exe": "Test dummy", "vkt.exe": "Vekturon itself", "explorer.exe": ""}
DUMMY = "cmd.exe"
MEMO = ("If you want to update from Internet,please select \"Online update\".\r\n"
        "\r\n"
        "If you want to update from hard,please select \"Update from local \r\n"
        "computer\".\r\n"
        "\r\n"
        "Click \"Next\" continue.")
WS_DLGFRAME = 0x400000
PBM_GETPOS = 0x408
PBM_GETRANGE = 0x407
LVM_GETTOPINDEX = 0x1027
LVM_GETITEMSPACING = 0x1033
LVM_GETHEADER = 0x101F


class ToolsTest(VktTestCase):
    def open_from_menu(self, vkt, main, button, item, title):
        """A flat menu button of the top band, then an item of its menu."""
        vkt.click(vkt.control(main, cls="Button", text=button))
        vkt.choose_menu_item(item)
        return vkt.find(title=title, timeout=15)

    def start_dummy(self, vkt):
        """A windowless process of the test, in the program's Wine prefix,
        that waits for a key on its input; gives its Windows process id."""
        before = {p.pid for p in vkt.call("processes")["processes"]}
        proc = subprocess.Popen([config.WINE64, DUMMY, "/c", "pause"], env=vkt.env(),
                                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.addCleanup(self.end_dummy, proc)
        pid = vkt.wait_until(
            lambda: next((p.pid for p in vkt.call("processes")["processes"]
                          if p.name == DUMMY and p.pid not in before), None),
            timeout=60, what="the test's dummy process")
        return proc, pid

    @staticmethod
    def end_dummy(proc):
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        if proc.stdin and not proc.stdin.closed:
            proc.stdin.close()

    def windows_processes(self, vkt):
        return [[p.name, str(p.pid)] for p in vkt.call("processes")["processes"]]

    def click_row(self, vkt, lv, row):
        """A real mouse click on a row, where the list shows it."""
        vkt.select_row(lv, row)  # scrolls it into view
        top = vkt.send(lv, LVM_GETTOPINDEX)
        height = (vkt.send(lv, LVM_GETITEMSPACING, 1) >> 16) & 0xFFFF
        header = vkt.info(vkt.send(lv, LVM_GETHEADER))
        x, y = vkt.info(lv).client[:2]
        vkt.mouse_click(x + 30, y + header.rect[3] + (row - top) * height + height // 2)
        vkt.wait_until(lambda: vkt.list_view(lv)["selected"] == [row], what=f"row {row} selected")

    def row_of(self, vkt, lv, pid):
        rows = vkt.list_view(lv)["rows"]
        return next(i for i, r in enumerate(rows) if r[1] == str(pid))

    def test_process_manager_lists_and_ends_processes(self):
        vkt = self.vkt(files={"VKT.dat": LIBRARY, "Process.ini": PROCESS_INI})
        main = vkt.main_window()
        dummy, dummy_pid = self.start_dummy(vkt)
        running_before = self.windows_processes(vkt)
        dialog = self.open_from_menu(vkt, main, "&Tools", "Process &Manager Pro", "Process Manager ")
        info = vkt.info(dialog)
        self.assertEqual(info.client[2:], [433, 358])
        lv = vkt.control(dialog, cls="SysListView32")
        refresh = vkt.control(dialog, cls="Button", text="")
        kill = vkt.control(dialog, cls="Button", text="&Kill Process")
        self.assertFalse(kill.enabled)

        # Every process of the snapshot but its first, with Process.ini's
        # descriptions (any letter case; an empty value stays empty).
        listed = vkt.list_view(lv)
        running_after = self.windows_processes(vkt)
        self.assertEqual([(c.text, c.width) for c in listed["columns"]],
                         [("Process", 100), ("ID", 50), ("Description", 240)])
        # Wine starts and ends helpers of its own at any time: what ran
        # throughout is listed in the snapshot's order, and nothing that
        # never ran.
        rows = [r[:2] for r in listed["rows"]]
        throughout = [p for p in running_after[1:] if p in running_before[1:]]
        self.assertEqual([r for r in rows if r in throughout], throughout)
        self.assertEqual([r for r in rows if r not in running_before + running_after], [])
        self.assertNotIn(running_before[0], rows)
        self.assertEqual([r[2] for r in listed["rows"]],
                         [DESCRIPTIONS.get(r[0].lower(), "Unknown") for r in listed["rows"]])
        self.assertIn([DUMMY, str(dummy_pid), "Test dummy"], listed["rows"])
        self.assertIn("Unknown", [r[2] for r in listed["rows"]])
        x, y, w, h = vkt.info(refresh).rect
        self.assertEqual(vkt.tool_tip_at(x + w // 2, y + h // 2), "刷新")
        vkt.screenshot("process-manager")

        # A click on the dummy's row, then "Kill Process": it ends, and the
        # refreshed list no longer has it.
        self.click_row(vkt, lv, self.row_of(vkt, lv, dummy_pid))
        vkt.wait_until(lambda: vkt.info(kill).enabled, what="Kill Process enabled")
        vkt.click(kill)
        dummy.wait(timeout=30)
        vkt.wait_until(lambda: str(dummy_pid) not in [r[1] for r in vkt.list_view(lv)["rows"]],
                       what="the killed process gone from the list")
        self.assertFalse(vkt.info(kill).enabled)
        self.assertTrue(vkt.no_message_box())

        # A process that ends by itself after the last refresh.
        late, late_pid = self.start_dummy(vkt)
        vkt.click(refresh)
        vkt.wait_until(lambda: str(late_pid) in [r[1] for r in vkt.list_view(lv)["rows"]],
                       what="the second dummy listed")
        self.click_row(vkt, lv, self.row_of(vkt, lv, late_pid))
        late.communicate(b"x\r\n", timeout=30)  # "pause" has its key: it ends
        # Wine keeps an ended process open for a moment; wait until it is
        # really gone, as it would be after a while on Windows.
        vkt.wait_until(lambda: late_pid not in [p.pid for p in vkt.call("processes")["processes"]]
                       and vkt.try_call("exitcode", pid=late_pid) is None,
                       timeout=30, what="the second dummy gone")
        vkt.click(kill)
        box = vkt.message_box(timeout=15)
        self.assertEqual((box.title, box.text), ("Message", "Can't Kill Process!"))
        self.assertEqual([b.text for b in box.buttons], ["OK"])
        self.assertTrue(box.icon)
        vkt.screenshot("cannot-kill")
        vkt.answer(box, "OK")
        vkt.wait_until(lambda: str(late_pid) not in [r[1] for r in vkt.list_view(lv)["rows"]],
                       what="the ended process gone from the list")
        self.assertFalse(vkt.info(kill).enabled)

        vkt.click(vkt.control(dialog, cls="Button", text="&OK"))
        vkt.wait_gone(dialog)

    def wizard_state(self, vkt, dialog):
        """What the user sees of the wizard's buttons and result."""
        kids = vkt.children(dialog)
        buttons = {c.text: c.enabled for c in kids if c["class"] == "Button" and c.text.startswith("&")}
        result = next(c for c in kids if c.text == "No any update data!")
        return buttons, result.visible

    def wait_checked(self, vkt, dialog):
        """The second page after its check: the result shown, the bar at its end."""
        vkt.wait_until(lambda: self.wizard_state(vkt, dialog) == (
            {"&Previous": True, "&Next": False, "&Finish": True, "&Cancel": True}, True),
            timeout=20, what="the second page after the check")
        bar = vkt.control(dialog, cls="msctls_progress32")
        self.assertEqual(vkt.send(bar, PBM_GETPOS), 99)
        self.assertEqual(vkt.send(bar, PBM_GETRANGE, 1), 1)  # low limit
        self.assertEqual(vkt.send(bar, PBM_GETRANGE, 0), 100)
        self.assertTrue(vkt.control(dialog, cls="Static", text="Check update information...").visible)

    def test_update_wizard_reports_no_update_data(self):
        vkt = self.vkt(files={"VKT.dat": LIBRARY})
        main = vkt.main_window()
        dialog = self.open_from_menu(vkt, main, "&Tools", "&Update...", "Online Update")
        self.assertEqual(vkt.info(dialog).client[2:], [496, 303])
        first_page = ({"&Previous": False, "&Next": True, "&Begin": True, "&Cancel": True}, False)
        self.assertEqual(self.wizard_state(vkt, dialog), first_page)
        self.assertTrue(vkt.control(dialog, cls="Button", text="Online update").checked)
        self.assertFalse(vkt.control(dialog, cls="Button", text="Update from local computer").checked)
        self.assertEqual(vkt.text(vkt.control(dialog, cls="Edit")), MEMO)
        self.assertFalse(vkt.control(dialog, cls="Static", text="www.vekturon.example").enabled)
        vkt.screenshot("update-wizard-first-page")

        vkt.click(vkt.control(dialog, cls="Button", text="Update from local computer"))
        vkt.click(vkt.control(dialog, cls="Button", text="&Next"))
        self.wait_checked(vkt, dialog)
        vkt.screenshot("update-wizard-no-update-data")

        # The close box keeps the page: the next opening checks again.
        vkt.close(dialog)
        vkt.wait_gone(dialog)
        dialog = self.open_from_menu(vkt, main, "&Tools", "&Update...", "Online Update")
        self.wait_checked(vkt, dialog)

        # "Finish" starts the wizard afresh next time.
        vkt.click(vkt.control(dialog, cls="Button", text="&Finish"))
        vkt.wait_gone(dialog)
        dialog = self.open_from_menu(vkt, main, "&Tools", "&Update...", "Online Update")
        vkt.wait_until(lambda: self.wizard_state(vkt, dialog)[0] == first_page[0], what="the first page")
        vkt.click(vkt.control(dialog, cls="Button", text="&Cancel"))
        vkt.wait_gone(dialog)

    def test_about_box_closes_on_a_click_only(self):
        vkt = self.vkt(files={"VKT.dat": LIBRARY})
        main = vkt.main_window()
        about = self.open_from_menu(vkt, main, "&Help", "&About...", "About")
        info = vkt.info(about)
        self.assertEqual(info.client[2:], [461, 189])
        self.assertEqual(info["style"] & WS_DLGFRAME, 0, "no caption bar")
        # Centred on the desktop, to the pixel that odd sizes allow.
        wx, wy, ww, wh = info.rect
        self.assertLessEqual(abs(2 * wx + ww - vkt.display_size[0]), 1)
        self.assertLessEqual(abs(2 * wy + wh - vkt.display_size[1]), 1)
        x, y, w, h = info.client
        vkt.screenshot("about-box")

        # Escape, from the keyboard as a user presses it, leaves it open.
        # Input is handled in the order given, so the proof comes from two
        # clicks after it: one on a drive's box in the main window, which
        # takes no input while the about box is open (had Escape closed it,
        # the tick would go), then the one that closes the about box.
        tree = vkt.control(main, cls="SysTreeView32")

        def outside_about(item):
            px, py = vkt.tree_point(tree, item, "state").screen
            return not (wx <= px < wx + ww and wy <= py < wy + wh) and (px, py)
        drive = next(i for i in vkt.tree_view(tree) if i.level == 1 and outside_about(i))
        vkt.display.xdotool("key", "Escape")
        vkt.mouse_click(*outside_about(drive))
        vkt.mouse_click(x + w - 20, y + h - 20)
        vkt.wait_gone(about)
        self.assertEqual(next(i for i in vkt.tree_view(tree) if i.item == drive.item).state_image, 2)


if __name__ == "__main__":
    unittest.main()
