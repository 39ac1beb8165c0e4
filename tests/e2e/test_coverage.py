"""Nothing escapes a scan: names outside the code page, a path of about 300
characters and folders whose names end in a dot or a blank are found, listed
under their real names and deleted, by a drive scan, through "Scan Folder"
and through the open-file dialog."""
import unittest

from harness import VktTestCase, make_library

LIBRARY = make_library([("Trojan A", "ta.exe", "TROJ", 4, 2)])
HIT = b"MZTROJAN"  # "TROJ" at offset 2
IDOK = 1
VK_RIGHT = 0x27

DEEP = "длинный " + "p" * 90 + "/" + "q" * 90 + "/" + "r" * 90
# Unix path below the drive -> Windows path below its root.
TROJANS = {
    "Жук/троян.exe": r"Жук\троян.exe",
    "é.exe": "é.exe",
    "Łódź 日本.exe": "Łódź 日本.exe",
    DEEP + "/deep.exe": DEEP.replace("/", "\\") + r"\deep.exe",
    "dots./dot.exe": r"dots.\dot.exe",
    "blank /blank.exe": r"blank \blank.exe",
}
CLEAN = "Жук/clean.exe"


class CoverageTest(VktTestCase):
    def start(self):
        files = {name: HIT for name in TROJANS}
        files[CLEAN] = b"MZclean"
        folder = self.temp_folder(files)
        self.assertGreater(len("D:\\" + TROJANS[DEEP + "/deep.exe"]), 290)
        vkt = self.vkt(files={"VKT.dat": LIBRARY}, drives={"d": folder, "z": None})
        main = vkt.main_window()
        return folder, vkt, main

    def rows(self, vkt, main):
        return vkt.list_view(vkt.control(main, cls="SysListView32"))["rows"]

    def panels(self, vkt, main):
        return vkt.status_bar(vkt.control(main, cls="msctls_statusbar32"))

    def tool(self, vkt, main, hint):
        bar, tools = vkt.hinted_tools(main)
        vkt.press_tool(bar, tools[hint].index)

    def assert_all_killed(self, vkt, main, folder, prefix):
        summary = vkt.message_box(timeout=90, title="Scan Over")
        self.assertEqual(summary.text, f"Total scan {len(TROJANS) + 1} files,Found {len(TROJANS)} hacker or trojan!")
        self.assertEqual(sorted(self.rows(vkt, main)),
                         sorted(["Trojan A", prefix + path, "Killed"] for path in TROJANS.values()))
        self.assertEqual(self.panels(vkt, main), [f"Files : {len(TROJANS) + 1}", f"Found : {len(TROJANS)}",
                                                  "Scan Over!"])
        vkt.screenshot("scan-over")
        vkt.answer(summary, "OK")
        for name in TROJANS:
            self.assertFalse((folder / name).exists(), name)
        self.assertTrue((folder / CLEAN).exists())

    def test_drive_scan_finds_and_kills_every_name(self):
        folder, vkt, main = self.start()
        tree = vkt.control(main, cls="SysTreeView32")
        c = next(i for i in vkt.tree_view(tree) if i.text == " (C:)")
        vkt.tree_click(tree, c, part="state")
        vkt.wait_until(lambda: next(i for i in vkt.tree_view(tree) if i.text == " (C:)").state_image == 1,
                       what="C: unticked")
        self.tool(vkt, main, "Begin Scan")
        self.assert_all_killed(vkt, main, folder, "D:\\")
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)

    def test_scan_folder_dialog_hands_over_a_folder_outside_the_code_page(self):
        folder, vkt, main = self.start()
        # The whole drive through the folder dialog: D:'s tree holds every name.
        self.tool(vkt, main, "Scan Folder")
        dialog = vkt.find(title="Browse for Folder", timeout=30)
        tree = vkt.control(dialog, cls="SysTreeView32")

        def item(text):
            return next((i for i in vkt.tree_view(tree) if i.text == text), None)

        def open_item(text):
            found = vkt.wait_until(lambda: item(text), timeout=20, what=f"{text} in the folder tree")
            vkt.call("tv_select", hwnd=tree.hwnd, item=found.item)
            vkt.key(tree, VK_RIGHT)
            return found

        open_item("My Computer")
        drive = vkt.wait_until(lambda: next((i for i in vkt.tree_view(tree) if "(D:)" in i.text), None),
                               timeout=20, what="D: in the folder tree")
        vkt.call("tv_select", hwnd=tree.hwnd, item=drive.item)
        vkt.key(tree, VK_RIGHT)
        bug = open_item("Жук")
        vkt.wait_until(lambda: item("Жук").selected, what="Жук selected")
        vkt.screenshot("folder-dialog")
        vkt.click(vkt.control(dialog, cls="Button", id=IDOK))
        self.assertTrue(bug)

        summary = vkt.message_box(timeout=60, title="Scan Over")
        self.assertEqual(summary.text, "Total scan 2 files,Found 1 hacker or trojan!")
        self.assertEqual(self.rows(vkt, main), [["Trojan A", r"D:\Жук\троян.exe", "Killed"]])
        vkt.answer(summary, "OK")
        self.assertFalse((folder / "Жук" / "троян.exe").exists())
        self.assertTrue((folder / CLEAN).exists())
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)

    def test_open_file_dialog_hands_over_each_name(self):
        folder, vkt, main = self.start()
        # Wine's open-file dialog itself crashes on a typed path beyond 260
        # characters; the drive scan above covers that one.
        for unix, windows in ((u, w) for u, w in TROJANS.items() if len(w) < 250):
            with self.subTest(windows):
                self.tool(vkt, main, "Scan Files")
                dialog = vkt.find(cls="#32770", timeout=30)
                box = self.file_name_box(vkt, dialog)
                vkt.set_text(box, "D:\\" + windows)
                vkt.wait_until(lambda: vkt.text(box) == "D:\\" + windows, what="file name typed")
                vkt.click(vkt.control(dialog, cls="Button", id=IDOK))
                summary = vkt.message_box(timeout=30, title="Scan Over")
                self.assertEqual(summary.text, "Total scan 1 files,Found 1 hacker or trojan!")
                self.assertEqual(self.rows(vkt, main), [["Trojan A", "D:\\" + windows, "Killed"]])
                vkt.answer(summary, "OK")
                vkt.wait_gone(summary.hwnd)
                self.assertFalse((folder / unix).exists())
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)

    @staticmethod
    def file_name_box(vkt, dialog):
        kids = vkt.children(dialog)
        for cls in ("ComboBoxEx32", "ComboBox"):
            for c in kids:
                if c["class"] == cls and c.id in (0x47C, 0x480):
                    return next((e for e in vkt.children(c) if e["class"] == "Edit"), c)
        return next(c for c in kids if c["class"] == "Edit" and c.id in (0x47C, 0x480))


if __name__ == "__main__":
    unittest.main()
