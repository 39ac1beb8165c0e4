"""The driver against a window of known controls (vktfixture.exe), so that a
failing VKT test never hides a driver fault."""
import unittest

from harness import VktTestCase, config

FIXTURE = config.driver_exe().with_name("vktfixture.exe")
PRESS, TICK, EDIT, COMBO, LIST, TREE, LOG, TOOLS, STATUS = range(101, 110)


class DriverTest(VktTestCase):
    def setUp(self):
        self.app = self.vkt(program=FIXTURE, start=False)
        self.app.start(wait_main=False)
        self.win = self.app.find(title="Driver Fixture", timeout=60)
        self.log = self.app.control(self.win, id=LOG)

    def wait_log(self, text):
        self.app.wait_until(lambda: self.app.text(self.log) == text, 10, f"log {text!r}")

    def test_reads_controls_and_ends_with_the_program_exit_code(self):
        app, win = self.app, self.win
        kinds = {c.id: (c["class"], c.text, c.pos, c.checked) for c in app.children(win) if c.id}
        self.assertEqual(kinds[PRESS], ("Button", "&Press", [10, 40, 80, 24], None))
        self.assertEqual(kinds[TICK], ("Button", "Tick", [100, 40, 80, 24], 0))
        self.assertEqual(kinds[EDIT][:2], ("Edit", "12"))
        lv = app.list_view(app.control(win, id=LIST))
        self.assertEqual([(c.text, c.width) for c in lv.columns], [("Hacker Program", 100), ("Filename", 200)])
        self.assertEqual(lv.rows, [["Netbus", r"C:\a\patch.exe"], ["Back Door", r"D:\b.exe"]])
        tree = app.tree_view(app.control(win, id=TREE))
        self.assertEqual([(i.level, i.text, i.state_image) for i in tree],
                         [(0, "My Computer", 1), (1, "C:\\", 1), (1, "D:\\", 1)])
        self.assertEqual(app.status_bar(app.control(win, id=STATUS)), ["Files : 0", "Found : 0", "Path : "])
        combo = app.combo(app.control(win, id=COMBO))
        self.assertEqual((combo["items"], combo.selected), (["Monday", "Tuesday"], 0))
        buttons = app.tool_bar(app.control(win, id=TOOLS))
        self.assertEqual([(b.id, b.separator, b.enabled, b.tooltip) for b in buttons],
                         [(201, False, True, "Scan Files"), (0, True, False, ""), (203, False, False, "Begin Scan")])
        app.close(win)
        self.assertEqual(app.wait_exit(), 7)

    def test_acts_as_a_user(self):
        app, win = self.app, self.win
        app.click(app.control(win, text="Press"))
        box = app.message_box()
        self.assertEqual((box.title, box.text, [b.text for b in box.buttons]), ("Message", "Pressed!", ["OK"]))
        app.answer(box, "OK")
        self.wait_log("box closed")

        app.combo_select(app.control(win, id=COMBO), item="Tuesday")
        self.wait_log("selchange Tuesday")
        app.set_text(app.control(win, id=EDIT), "42")
        self.wait_log("edit 42")
        lv = app.control(win, id=LIST)
        app.select_row(lv, 1)
        self.assertEqual(app.list_view(lv).selected, [1])

        tools = app.control(win, id=TOOLS)
        self.assertEqual([app.tool_tip(tools, 0), app.tool_tip(tools, 2)], ["Scan Files", "Begin Scan"])
        app.press_tool(tools, 0)
        self.wait_log("command 201")

        tree = app.control(win, id=TREE)
        d_drive = app.tree_view(tree)[2]
        app.tree_click(tree, d_drive)
        app.wait_until(lambda: [i.state_image for i in app.tree_view(tree)] == [1, 1, 2], 10, "D: ticked")

    def test_reads_and_chooses_popup_menu_items(self):
        app, win = self.app, self.win
        x, y, w, h = win.rect
        app.mouse_click(x + 300, y + 250, button="right")
        menu = app.popup_menu()
        self.assertEqual([(i.text, i.separator, i.grayed) for i in menu["items"]],
                         [("&Open", False, False), ("", True, True), ("E&xit", False, True)])
        app.choose_menu_item("Open")
        self.wait_log("command 301")


if __name__ == "__main__":
    unittest.main()
