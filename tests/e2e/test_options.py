"""The options dialog under Wine: what the user sees on its pages, and what
confirming it leaves in Option.ini, the machine's Run key and the Task
Scheduler's folder."""
import datetime
import struct
import unittest

from harness import PROGRAM_DIR, VktTestCase, make_library

LIBRARY = make_library([("Option Trojan", "opttrj.exe", "OPTION", 6, 0)])
RUN_KEY = r"HKLM\SOFTWARE\MICROSOFT\WINDOWS\CURRENTVERSION\RUN"
RUN_VALUE = "Vekturon Firewall"
TCM_GETCURSEL = 0x130B
TCM_SETCURFOCUS = 0x1330
CB_SETCURSEL = 0x014E
PAGES = ["Scan", "Firewall", "Other"]


def ini_entries(data):
    """(section, key, value) of every key line, in file order."""
    entries, section = [], None
    for line in data.decode("cp1252").splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1]
        elif "=" in line:
            key, value = line.split("=", 1)
            entries.append((section, key.strip(), value.strip()))
    return entries


def once_trigger(year, month, day, hour, minute):
    """The 48-byte one-time trigger as the scheduler stores it."""
    return struct.pack("<10H3Ii4H2H", 48, 0, year, month, day, 0, 0, 0, hour, minute,
                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0)


class OptionsDialogTest(VktTestCase):
    def open_options(self, vkt, main):
        """The user's way in: the tool button with the hint "Option"."""
        bar, tools = vkt.hinted_tools(main, "Option")
        vkt.click_tool(bar, tools["Option"].index)
        return vkt.find(title="Option", timeout=15)

    def show_page(self, vkt, dialog, name):
        tabs = vkt.control(dialog, cls="SysTabControl32")
        index = PAGES.index(name)
        # Moving the focus to a tab selects it and notifies the dialog, as a
        # click on the tab does.
        vkt.send(tabs, TCM_SETCURFOCUS, index)
        vkt.wait_until(lambda: vkt.send(tabs, TCM_GETCURSEL) == index, what=f"page {name}")
        return vkt.wait_until(lambda: self.visible_control(vkt, dialog, name), what=f"page {name} shown")

    @staticmethod
    def visible_control(vkt, dialog, page):
        marker = {"Scan": "Only program file", "Firewall": "Spy Memory", "Other": "Record scan log file"}[page]
        for c in vkt.children(dialog):
            if c.text == marker and c.visible:
                return c
        return None

    @staticmethod
    def spin_edits(vkt, dialog):
        """The hour and minute edits: each is followed by its up-down arrows."""
        kids = vkt.children(dialog)
        edits = [c for c, after in zip(kids, kids[1:])
                 if c["class"] == "Edit" and after["class"] == "msctls_updown32"]
        return sorted(edits, key=lambda c: c.rect[0])

    def confirm(self, vkt, dialog):
        vkt.click(vkt.control(dialog, cls="Button", text="OK"))
        vkt.wait_gone(dialog, timeout=30)

    def run_value(self, vkt):
        """The Run value's data as reg.exe shows it, or None when it is missing."""
        _, out = vkt.run_wine("reg", "query", RUN_KEY, "/v", RUN_VALUE)
        for line in out.splitlines():
            parts = line.strip().split("    ")
            if parts and parts[0] == RUN_VALUE:
                self.assertEqual(parts[1], "REG_SZ")
                return parts[2]
        return None

    def test_pages_look_as_the_user_expects(self):
        vkt = self.vkt(files={"VKT.dat": LIBRARY})
        dialog = self.open_options(vkt, vkt.main_window())
        info = vkt.info(dialog)
        self.assertEqual(info.text, "Option")
        self.assertEqual(info.client[2:], [449, 341])
        for page in PAGES:
            self.show_page(vkt, dialog, page)
            vkt.screenshot(f"options-{page}")
        # The first show without Option.ini: the defaults, time controls off.
        state = {c.text: c for c in vkt.children(dialog) if c.text}
        self.assertTrue(state["Only program file"].checked)
        self.assertTrue(state["Auto Kill Hacker or Trojan"].checked)
        self.assertTrue(state["Start Firewall when Windows Starts"].checked)
        self.assertFalse(state["Spy Script"].checked)
        self.assertTrue(state["Not Scan"].checked)
        self.assertTrue(state["Each week auto check update"].checked)
        self.assertFalse(state["Record scan log file"].checked)
        combos = [c for c in vkt.children(dialog) if c["class"] == "ComboBox"]
        self.assertEqual([vkt.combo(c).text for c in combos], ["Monday", "1"])
        self.assertEqual([c.enabled for c in combos], [False, False])
        vkt.click(vkt.control(dialog, cls="Button", text="Cancel"))
        vkt.wait_gone(dialog)
        self.assertFalse((vkt.program_dir / "Option.ini").exists())

    def test_confirming_writes_settings_run_value_and_work_item(self):
        vkt = self.vkt(files={"VKT.dat": LIBRARY})
        main = vkt.main_window()
        dialog = self.open_options(vkt, main)
        self.show_page(vkt, dialog, "Firewall")
        vkt.click(vkt.control(dialog, cls="Button", text="Each Month"))
        date = vkt.wait_until(lambda: next((c for c in vkt.children(dialog)
                                            if c["class"] == "ComboBox" and c.enabled), None),
                              what="the date box enabled")
        vkt.combo_select(date, item="15")
        vkt.wait_until(lambda: vkt.combo(date).text == "15", what="date 15")
        hour, minute = self.spin_edits(vkt, dialog)
        self.assertEqual([hour.text, minute.text], ["1", "0"])
        vkt.set_text(hour, "10")
        vkt.set_text(minute, "30")
        # The trigger's month is the local one, as the scheduler reads it.
        before = datetime.datetime.now()
        self.confirm(vkt, dialog)
        after = datetime.datetime.now()

        ini = (vkt.program_dir / "Option.ini").read_bytes()
        self.assertEqual(ini_entries(ini), [
            ("Scan", "ScanFileType", "1"), ("Scan", "ScanOver", "1"), ("Scan", "Found", "2"),
            ("Scan", "AutoRun", "1"), ("Scan", "SpyMem", "1"), ("Scan", "SpyWebPage", "0"),
            ("Time", "Scan", "4"), ("Time", "ScanWeek", "1"), ("Time", "ScanDate", "15"),
            ("Time", "ScanTime1", "10"), ("Time", "ScanTime2", "30"),
            ("Other", "AutoUpdate", "2"), ("Other", "Sound", "1"), ("Other", "Log", "0"),
            ("Other", "Tips", "0")])
        self.assertEqual(self.run_value(vkt), PROGRAM_DIR + "\\Firewall.exe")

        job = vkt.prefix / "drive_c" / "windows" / "tasks" / "Vekturon.job"
        program = (PROGRAM_DIR + "\\VKT.exe").encode("utf-16-le") + b"\0\0"
        triggers = {once_trigger(t.year, t.month, 15, 10, 30) for t in (before, after)}

        def written():
            # The file may be seen before all of it is written.
            data = job.read_bytes() if job.is_file() else b""
            return program in data and any(t in data for t in triggers)
        vkt.wait_until(written, what="the work item's file with the program and its trigger")

        # Unticked and confirmed again: the firewall no longer starts with Windows.
        dialog = self.open_options(vkt, main)
        self.show_page(vkt, dialog, "Firewall")
        vkt.click(vkt.control(dialog, cls="Button", text="Start Firewall when Windows Starts"))
        vkt.wait_until(lambda: not vkt.control(dialog, text="Start Firewall when Windows Starts").checked,
                       what="the autorun box cleared")
        self.confirm(vkt, dialog)
        self.assertIsNone(self.run_value(vkt))
        self.assertIn(("Scan", "AutoRun", "0"), ini_entries((vkt.program_dir / "Option.ini").read_bytes()))

    def test_fields_set_by_another_program_are_what_ok_stores(self):
        # Automation and dictation tools set a field's text with WM_SETTEXT
        # and a list's selection with CB_SETCURSEL; neither notifies the
        # dialog, which stores what it shows all the same.
        vkt = self.vkt(files={"VKT.dat": LIBRARY})
        dialog = self.open_options(vkt, vkt.main_window())
        self.show_page(vkt, dialog, "Firewall")
        vkt.click(vkt.control(dialog, cls="Button", text="Each Week"))
        week = vkt.wait_until(lambda: next((c for c in vkt.children(dialog)
                                            if c["class"] == "ComboBox" and c.enabled), None),
                              what="the week list enabled")
        date = [c for c in vkt.children(dialog) if c["class"] == "ComboBox"][1]
        hour, minute = self.spin_edits(vkt, dialog)
        vkt.send(week, CB_SETCURSEL, 4)
        vkt.set_text(date, "21")
        vkt.set_text(hour, "7")
        vkt.set_text(minute, "45")
        vkt.wait_until(lambda: (vkt.combo(week).text, vkt.combo(date).text, vkt.text(hour),
                                vkt.text(minute)) == ("Friday", "21", "7", "45"),
                       what="the fields showing Friday, 21, 7:45")
        vkt.screenshot("fields-set-from-outside")
        self.confirm(vkt, dialog)
        entries = ini_entries((vkt.program_dir / "Option.ini").read_bytes())
        self.assertEqual([e for e in entries if e[0] == "Time"], [
            ("Time", "Scan", "2"), ("Time", "ScanWeek", "5"), ("Time", "ScanDate", "21"),
            ("Time", "ScanTime1", "7"), ("Time", "ScanTime2", "45")])

    def test_date_typed_by_keys_is_stored_whole(self):
        # Typing into the date box must not select a matching item's text, or
        # the next key would replace it ("15" became "5").
        vkt = self.vkt(files={"VKT.dat": LIBRARY})
        dialog = self.open_options(vkt, vkt.main_window())
        self.show_page(vkt, dialog, "Firewall")
        vkt.click(vkt.control(dialog, cls="Button", text="Each Month"))
        date = vkt.wait_until(lambda: next((c for c in vkt.children(dialog)
                                            if c["class"] == "ComboBox" and c.enabled), None),
                              what="the date box enabled")
        x, y, w, h = date.rect
        vkt.mouse_click(x + w // 3, y + h // 2, count=2)  # into the edit, its text selected
        vkt.display.xdotool("type", "--delay", "50", "15")
        vkt.wait_until(lambda: vkt.combo(date).text == "15", what="date 15 typed")
        self.confirm(vkt, dialog)
        self.assertIn(("Time", "ScanDate", "15"),
                      ini_entries((vkt.program_dir / "Option.ini").read_bytes()))


if __name__ == "__main__":
    unittest.main()
