"""The commands of the main window under Wine: the three popup menus where
and as the user sees them, the commands that hand a file or an address to
the shell, the firewall program, and a scan with the shipped library."""
import unittest

from harness import VktTestCase, make_library
from harness import config

LIBRARY = make_library([("Trojan A", "ta.exe", "TROJ", 4, 0)])
FIXTURE = config.driver_exe().with_name("vktfixture.exe")
WEBSITE = "http://www.vekturon.example/"

# "-" is a separator; otherwise (caption, greyed) while no scan runs.
MENUS = {
    "&Scan": [("&Begin", False), ("&Pause", True), ("S&top", True), "-",
              ("Scan &Folder...", False), ("&Scan File...", False), "-", ("E&xit", False)],
    "&Tools": [("&Firewall...", False), ("&Update...", False), "-",
               ("Process &Manager Pro", False), "-", ("&Option...", False)],
    "&Help": [("&Help", False), "-", ("Our &Website...", False), ("&About...", False)],
}

# The industry's test file for anti-malware programs, kept in two halves so
# that no file of ours holds it whole (a scanner on a developer's machine
# would take the source for the test file).
TEST_FILE = b"X5O!P%@AP[4\\PZX54(P^)7CC)7}$EI" + b"CAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"


def open_menu(vkt, main, caption, across=2):
    """Clicks a flat menu button of the top band, 1/`across` of its width
    in; gives its screen rect and the menu."""
    x, y, w, h = vkt.control(main, cls="Button", text=caption).rect
    vkt.mouse_click(x + w // across, y + h // 2)
    return [x, y, w, h], vkt.popup_menu()


def close_menu(vkt, menu):
    vkt.key(menu.hwnd, 0x1B)
    vkt.wait_until(lambda: vkt.try_call("menu", timeout=0.2) is None, what="menu closed")


class MenusTest(VktTestCase):
    def check_menus(self, vkt, main):
        for caption, expected in MENUS.items():
            with self.subTest(menu=caption, at=vkt.info(main).rect[:2]):
                (x, y, w, h), menu = open_menu(vkt, main, caption)
                self.assertEqual(menu.rect[:2], [x, y + h])
                self.assertEqual(["-" if i.separator else (i.text, i.grayed) for i in menu["items"]],
                                 expected)
                close_menu(vkt, menu)

    def test_menus_pop_up_under_their_buttons_also_after_the_window_moved(self):
        vkt = self.vkt(files={"VKT.dat": LIBRARY})
        main = vkt.main_window()
        self.check_menus(vkt, main)

        # Dragged by its caption picture, away from the two small pictures.
        x, y, _, _ = vkt.info(main).rect
        vkt.mouse_drag((x + 250, y + 15), (x + 130, y + 95))
        vkt.wait_until(lambda: vkt.info(main).rect[:2] == [x - 120, y + 80], what="the window moved")
        self.check_menus(vkt, main)
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)

    def test_a_quick_second_click_on_a_menu_button_opens_its_menu_again(self):
        # The flat buttons are owner-drawn: the system reports a second click
        # within the double-click time as a double click.
        vkt = self.vkt(files={"VKT.dat": LIBRARY})
        main = vkt.main_window()
        for _ in range(2):
            _, menu = open_menu(vkt, main, "&Tools")
            self.assertEqual(menu["items"][0].text, "&Firewall...")
            close_menu(vkt, menu)


class OutsideCommandsTest(VktTestCase):
    def assert_handled_quietly(self, vkt, main):
        """Input comes after posted commands, so a menu that opens again
        shows the earlier command was handled; then no box or window may
        show besides the main window."""
        # Away from where the other clicks land: two quick clicks on one
        # spot would make a double click, which the button does not take
        # as a click.
        _, menu = open_menu(vkt, main, "&Tools", across=5)
        shown = {w.hwnd for w in vkt.windows(visible=True)
                 if w["class"] not in ("#32768", "tooltips_class32")}
        self.assertEqual(shown, {main.hwnd},
                         [(w.text, w["class"]) for w in vkt.windows(visible=True)])
        close_menu(vkt, menu)

    def test_website_and_help_file_are_handed_to_the_shell(self):
        # What the shell starts for a web address and for a help file is
        # replaced by a command that writes down what it was given: that is
        # the proof the program reached the shell, and with what.
        # Each hand-over adds a line, so one too many shows.
        vkt = self.vkt(files={"VKT.dat": LIBRARY, "Help.chm": self.data_file("Help.chm")}, start=False)
        opened = {"http": vkt.prefix / "drive_c" / "url.txt", "chm.file": vkt.prefix / "drive_c" / "chm.txt"}
        for key, out in opened.items():
            code, text = vkt.run_wine("reg", "add", rf"HKCR\{key}\shell\open\command", "/ve", "/d",
                                      rf"C:\windows\system32\cmd.exe /c echo %1>>C:\{out.name}", "/f")
            self.assertEqual(code, 0, text)
        main = vkt.start()

        def handed_over(key):
            """What the shell was given for `key`, once it has written it and
            no other hand-over is still on its way: the shell has started
            every command it was given before the program's handler
            returned, and each ends once it has written its line."""
            path = opened[key]
            busy = any(p.name.lower() == "cmd.exe" for p in vkt.call("processes")["processes"])
            return not busy and path.exists() and path.read_bytes().endswith(b"\n") and path.read_bytes()

        bar, tools = vkt.hinted_tools(main)
        vkt.click_tool(bar, tools["Our Website"].index)
        self.assertEqual(vkt.wait_until(lambda: handed_over("http"), timeout=30, what="the web address"),
                         WEBSITE.encode() + b"\r\n")
        self.assert_handled_quietly(vkt, main)

        # The Help menu's item, not the flat button itself, opens the file:
        # once it has, the file was handed over once.
        open_menu(vkt, main, "&Help")
        vkt.choose_menu_item("&Help")
        self.assertEqual(vkt.wait_until(lambda: handed_over("chm.file"), timeout=30, what="the help file"),
                         b"C:\\Vekturon\\Help.chm\r\n")
        self.assert_handled_quietly(vkt, main)
        self.assertEqual(opened["http"].read_bytes(), WEBSITE.encode() + b"\r\n")
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)

    def test_firewall_command_starts_firewall_exe_only_when_it_is_there(self):
        vkt = self.vkt(files={"VKT.dat": LIBRARY})
        main = vkt.main_window()
        before = vkt.info(main)
        open_menu(vkt, main, "&Tools")
        vkt.choose_menu_item("&Firewall...")
        self.assert_handled_quietly(vkt, main)
        after = vkt.info(main)
        self.assertEqual((after.rect, after.text, after.visible), (before.rect, before.text, True))

        vkt.put_file("Firewall.exe", FIXTURE)
        open_menu(vkt, main, "&Tools")
        vkt.choose_menu_item("&Firewall...")
        firewall = vkt.find(title="Driver Fixture", timeout=30)
        names = [p.name for p in vkt.call("processes")["processes"]]
        self.assertEqual(names.count("Firewall.exe"), 1, names)
        # It stands over the menu buttons; out of the way first. Until its
        # process has ended, Wine may still hold its window on the display.
        vkt.close(firewall)
        code = vkt.wait_until(lambda: vkt.try_call("exitcode", pid=firewall.pid), timeout=30,
                              what="Firewall.exe ended")
        self.assertEqual(code.exit_code, 7)
        self.assert_handled_quietly(vkt, main)
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)


class ShippedLibraryTest(VktTestCase):
    def test_shipped_library_finds_the_test_file(self):
        folder = self.temp_folder({"clean.exe": b"MZ nothing to see",
                                   "tools/testfile.exe": TEST_FILE,
                                   "tools/testfile.txt": TEST_FILE})
        vkt = self.vkt(files={"VKT.dat": self.data_file("VKT.dat")}, drives={"d": folder, "z": None})
        main = vkt.main_window()
        tree = vkt.control(main, cls="SysTreeView32")
        drive_c = next(i for i in vkt.tree_view(tree) if i.text == " (C:)")
        vkt.tree_click(tree, drive_c)
        vkt.wait_until(lambda: next(i for i in vkt.tree_view(tree) if i.text == " (C:)").state_image == 1,
                       what="C: unticked")

        bar, tools = vkt.hinted_tools(main)
        vkt.click_tool(bar, tools["Begin Scan"].index)
        box = vkt.message_box(timeout=60, title="Scan Over")
        self.assertEqual(box.text, "Total scan 2 files,Found 1 hacker or trojan!")
        rows = vkt.list_view(vkt.control(main, cls="SysListView32"))["rows"]
        self.assertEqual(rows, [["Anti-malware test file", r"D:\tools\testfile.exe", "Killed"]])
        status = vkt.control(main, cls="msctls_statusbar32")
        self.assertEqual(vkt.status_bar(status), ["Files : 2", "Found : 1", "Scan Over!"])
        vkt.answer(box, "OK")
        self.assertFalse((folder / "tools" / "testfile.exe").exists())
        self.assertEqual((folder / "tools" / "testfile.txt").read_bytes(), TEST_FILE)
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
