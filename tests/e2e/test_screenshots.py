"""Every window of the program as the user meets it, photographed in turn
(artifacts folder of the test), so its looks can be checked by eye; and no
label of any of them is cut by its own box or by the window's edge."""
import unittest

from harness import VktTestCase, make_library

LIBRARY = make_library([("Trojan A", "ta.exe", "TROJ", 4, 0)])
TCM_SETCURFOCUS = 0x1330
TCM_GETCURSEL = 0x130B
SS_TYPEMASK, TEXT_KINDS = 0x1F, {0x0, 0x1, 0x2, 0xB, 0xC}  # left, center, right, simple, no wrap
# A control only the page of that name shows.
OPTION_PAGES = [("Scan", "Only program file"), ("Firewall", "Spy Memory"), ("Other", "Record scan log file")]


class ScreenshotsTest(VktTestCase):
    def open_menu(self, vkt, main, caption):
        x, y, w, h = vkt.control(main, cls="Button", text=caption).rect
        vkt.mouse_click(x + w // 2, y + h // 2)
        return vkt.popup_menu()

    def from_menu(self, vkt, main, caption, item, title):
        self.open_menu(vkt, main, caption)
        vkt.choose_menu_item(item)
        return vkt.find(title=title, timeout=15)

    def shot(self, vkt, label, window=None):
        self.shots.append(vkt.screenshot(label))
        if window is not None:
            self.cut_labels += self.labels_cut(vkt, window, label)

    def labels_cut(self, vkt, window, shot):
        """Every visible text static of the window whose text needs more room
        than its box, or whose box reaches past the window's client area."""
        x, y, w, h = vkt.info(window).client
        cut = []
        for c in vkt.children(window):
            if c["class"] != "Static" or not c.visible or not c.text or c.style & SS_TYPEMASK not in TEXT_KINDS:
                continue
            needs = vkt.text_extent(c.hwnd)
            cx, cy, cw, ch = c.client
            if needs[0] > cw or needs[1] > ch or cx < x or cy < y or cx + cw > x + w or cy + ch > y + h:
                cut.append(f"{shot}: {c.text!r} needs {needs} in {c.client}, window client {[x, y, w, h]}")
        return cut

    def visible(self, vkt, window, text):
        return next((c for c in vkt.children(window) if c.text == text and c.visible), None)

    def test_every_window(self):
        self.shots, self.cut_labels = [], []
        folder = self.temp_folder({"clean.exe": b"MZ clean", "games/trojan.exe": b"TROJAN HORSE"})
        vkt = self.vkt(files={"VKT.dat": LIBRARY, "Process.ini": self.data_file("Process.ini")},
                       drives={"d": folder, "z": None})
        main = vkt.main_window()

        # The main window after a drive scan with a hit.
        tree = vkt.control(main, cls="SysTreeView32")
        vkt.tree_click(tree, next(i for i in vkt.tree_view(tree) if i.text == " (C:)"))
        vkt.wait_until(lambda: [i.state_image for i in vkt.tree_view(tree)] == [0, 1, 2], what="only D: ticked")
        bar, tools = vkt.hinted_tools(main)
        vkt.click_tool(bar, tools["Begin Scan"].index)
        box = vkt.message_box(timeout=60, title="Scan Over")
        self.shot(vkt, "scan-over-box")
        vkt.answer(box, "OK")
        rows = vkt.list_view(vkt.control(main, cls="SysListView32"))["rows"]
        self.assertEqual(rows, [["Trojan A", r"D:\games\trojan.exe", "Killed"]])
        self.shot(vkt, "main-window", main)

        for caption in ("&Scan", "&Tools", "&Help"):
            menu = self.open_menu(vkt, main, caption)
            self.shot(vkt, f"menu-{caption[1:].lower()}")
            vkt.key(menu.hwnd, 0x1B)
            vkt.wait_until(lambda: vkt.try_call("menu", timeout=0.2) is None, what="menu closed")

        vkt.click_tool(bar, tools["Option"].index)
        options = vkt.find(title="Option", timeout=15)
        tabs = vkt.control(options, cls="SysTabControl32")
        for index, (page, marker) in enumerate(OPTION_PAGES):
            vkt.send(tabs, TCM_SETCURFOCUS, index)
            vkt.wait_until(lambda: vkt.send(tabs, TCM_GETCURSEL) == index
                           and self.visible(vkt, options, marker), what=f"page {page}")
            self.shot(vkt, f"options-{page.lower()}", options)
        vkt.close(options)
        vkt.wait_gone(options)

        manager = self.from_menu(vkt, main, "&Tools", "Process &Manager Pro", "Process Manager ")
        vkt.wait_until(lambda: vkt.list_view(vkt.control(manager, cls="SysListView32"))["rows"],
                       what="processes listed")
        self.shot(vkt, "process-manager", manager)
        vkt.click(vkt.control(manager, cls="Button", text="&OK"))
        vkt.wait_gone(manager)

        wizard = self.from_menu(vkt, main, "&Tools", "&Update...", "Online Update")
        self.shot(vkt, "update-wizard-first-page", wizard)
        vkt.click(vkt.control(wizard, cls="Button", text="&Next"))
        vkt.wait_until(lambda: self.visible(vkt, wizard, "No any update data!"), timeout=20,
                       what="the second page's result")
        self.shot(vkt, "update-wizard-second-page", wizard)
        vkt.click(vkt.control(wizard, cls="Button", text="&Finish"))
        vkt.wait_gone(wizard)

        about = self.from_menu(vkt, main, "&Help", "&About...", "About")
        self.shot(vkt, "about-box", about)
        x, y, w, h = vkt.info(about).rect
        vkt.mouse_click(x + w // 2, y + h // 2)
        vkt.wait_gone(about)

        self.assertEqual(len([s for s in self.shots if s and s.is_file()]), 12, self.shots)
        self.assertEqual(self.cut_labels, [], "\n".join(self.cut_labels))
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
