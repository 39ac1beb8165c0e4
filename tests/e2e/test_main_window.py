"""The main window under Wine: start-up with and without VKT.dat, its frame,
the drive tree, the popup menus and ending the program."""
import unittest

from harness import MAIN_TITLE, VktTestCase, make_library

LIBRARY = make_library([("Trojan A", "ta.exe", "TROJ", 4, 0)])
LIBRARY_BOX = ("Error", "Load VKT.dat file fail!")


class StartUpTest(VktTestCase):
    def test_with_the_library_the_window_is_centred_and_every_drive_ticked(self):
        vkt = self.vkt(files={"VKT.dat": LIBRARY})
        main = vkt.main_window()
        self.assertTrue(vkt.no_message_box())
        info = vkt.info(main)
        self.assertEqual(info.text, MAIN_TITLE)
        self.assertEqual(info.client[2:], [593, 438])
        width, height = vkt.display_size
        x, y, w, h = info.rect
        self.assertLessEqual(abs(x - (width - w) // 2), 1, info.rect)
        self.assertLessEqual(abs(y - (height - h) // 2), 1, info.rect)

        tree = vkt.control(main, cls="SysTreeView32")
        items = vkt.tree_view(tree)
        self.assertEqual((items[0].text, items[0].level, items[0].state_image), ("My Computer", 0, 0))
        drives = items[1:]
        # Wine's own drives: C: (the prefix) and Z: (the Unix tree), both
        # fixed disks without a label.
        self.assertEqual([d.text for d in drives], [" (C:)", " (Z:)"])
        self.assertEqual({(d.level, d.state_image, d.image) for d in drives}, {(1, 2, 1)})
        self.assertTrue(items[0].expanded)

        bar = next(c for c in vkt.children(main)
                   if c["class"] == "msctls_statusbar32")
        self.assertEqual(vkt.status_bar(bar), ["Files : 0", "Found : 0", "Path : "])
        # Where the form puts it, whatever face the system gives it.
        self.assertEqual(vkt.control(main, cls="Static", text="Hacker Lib : 06/05/2003").pos[:2], [466, 8])
        vkt.screenshot("main-window")
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)

    def expect_library_box(self, vkt):
        box = vkt.message_box(timeout=30)
        self.assertEqual((box.title, box.text), LIBRARY_BOX)
        self.assertEqual([b.text for b in box.buttons], ["Abort", "Retry", "Ignore"])
        return box

    def test_missing_library_and_abort_ends_with_0(self):
        vkt = self.vkt(start=False)
        vkt.start(wait_main=False)
        box = self.expect_library_box(vkt)
        vkt.screenshot("library-box")
        vkt.answer(box, "Abort")
        self.assertEqual(vkt.wait_exit(), 0)

    def test_missing_library_and_retry_asks_once_more_then_ends(self):
        vkt = self.vkt(start=False)
        vkt.start(wait_main=False)
        vkt.answer(self.expect_library_box(vkt), "Retry")
        vkt.answer(self.expect_library_box(vkt), "Ignore")
        self.assertEqual(vkt.wait_exit(), 0)

    def test_missing_library_and_ignore_runs(self):
        vkt = self.vkt(start=False)
        vkt.start(wait_main=False)
        vkt.answer(self.expect_library_box(vkt), "Ignore")
        main = vkt.main_window()
        self.assertTrue(vkt.no_message_box())
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)


class MenusTest(VktTestCase):
    def menu_button(self, vkt, main, caption):
        return vkt.control(main, cls="Button", text=caption)

    def test_scan_menu_pops_up_under_its_button_with_its_items(self):
        vkt = self.vkt(files={"VKT.dat": LIBRARY})
        main = vkt.main_window()
        button = self.menu_button(vkt, main, "&Scan")
        x, y, w, h = button.rect
        vkt.mouse_click(x + w // 2, y + h // 2)
        menu = vkt.popup_menu()
        self.assertEqual(menu.rect[:2], [x, y + h])
        items = [(i.text, i.grayed) for i in menu["items"] if not i.separator]
        self.assertEqual(items, [("&Begin", False), ("&Pause", True), ("S&top", True),
                                 ("Scan &Folder...", False), ("&Scan File...", False),
                                 ("E&xit", False)])
        self.assertEqual([i.separator for i in menu["items"]],
                         [False, False, False, True, False, False, True, False])
        vkt.screenshot("scan-menu")
        vkt.choose_menu_item("E&xit")
        self.assertEqual(vkt.wait_exit(), 0)

    def test_tools_and_help_menus(self):
        vkt = self.vkt(files={"VKT.dat": LIBRARY})
        main = vkt.main_window()
        expected = {
            "&Tools": ["&Firewall...", "&Update...", "-", "Process &Manager Pro", "-", "&Option..."],
            "&Help": ["&Help", "-", "Our &Website...", "&About..."],
        }
        for caption, captions in expected.items():
            button = self.menu_button(vkt, main, caption)
            x, y, w, h = button.rect
            vkt.mouse_click(x + w // 2, y + h // 2)
            menu = vkt.popup_menu()
            self.assertEqual(menu.rect[:2], [x, y + h])
            self.assertEqual(["-" if i.separator else i.text for i in menu["items"]], captions)
            self.assertFalse(any(i.grayed for i in menu["items"] if not i.separator))
            vkt.key(menu.hwnd, 0x1B)  # Escape closes it
            vkt.wait_until(lambda: vkt.try_call("menu", timeout=0.2) is None, what="menu closed")
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)

    def test_the_about_box_opens_from_the_help_menu_and_a_click_closes_it(self):
        vkt = self.vkt(files={"VKT.dat": LIBRARY})
        main = vkt.main_window()
        button = self.menu_button(vkt, main, "&Help")
        x, y, w, h = button.rect
        vkt.mouse_click(x + w // 2, y + h // 2)
        vkt.choose_menu_item("&About...")
        about = vkt.find(title="About", timeout=15)
        ax, ay, aw, ah = vkt.info(about).rect
        vkt.mouse_click(ax + aw // 2, ay + ah // 2)
        vkt.wait_gone(about)
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)


class FrameTest(VktTestCase):
    def test_caption_picture_drags_and_close_picture_ends(self):
        vkt = self.vkt(files={"VKT.dat": LIBRARY})
        main = vkt.main_window()
        x, y, _, _ = vkt.info(main).rect
        # A press on the caption picture, away from the two small pictures.
        vkt.mouse_drag((x + 200, y + 20), (x + 150, y + 60))
        vkt.wait_until(lambda: vkt.info(main).rect[:2] == [x - 50, y + 40], what="the window moved")
        moved_x, moved_y, _, _ = vkt.info(main).rect
        close = [c for c in vkt.children(main) if c["class"] == "Static" and c.pos[:2] == [567, 11]][0]
        cx, cy, cw, ch = close.rect
        self.assertEqual((cx, cy), (moved_x + 1 + 567, moved_y + 1 + 4))
        vkt.mouse_click(cx + cw // 2, cy + ch // 2)
        self.assertEqual(vkt.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
