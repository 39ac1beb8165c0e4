"""Every window of the program as the user meets it, photographed in turn
(artifacts folder of the test), so its looks can be checked by eye, at 100 %
and at the larger scales of today's screens: every window is its size times
the scale, and no label, button caption or column header of any of them is
cut by its own box or by the window's edge."""
import functools
import re
import struct
import unittest

from harness import VktTestCase, config, make_library

LIBRARY = make_library([("Trojan A", "ta.exe", "TROJ", 4, 0)])
TCM_SETCURFOCUS = 0x1330
TCM_GETCURSEL = 0x130B
SS_TYPEMASK, TEXT_KINDS = 0x1F, {0x0, 0x1, 0x2, 0xB, 0xC}  # left, center, right, simple, no wrap
BS_TYPEMASK, BS_GROUPBOX, BS_OWNERDRAW = 0xF, 0x7, 0xB
BOX_KINDS = {0x2, 0x3, 0x4, 0x5, 0x6, 0x9}  # check boxes and radio buttons
SS_BITMAP = 0xE
# The size at 96 DPI of the pictures of the controls that have a list of them.
PICTURE_SIZES = {"ToolbarWindow32": 32, "SysTreeView32": 16}
# A control only the page of that name shows.
OPTION_PAGES = [("Scan", "Only program file"), ("Firewall", "Spy Memory"), ("Other", "Record scan log file")]
# Client areas at 96 DPI.
CLIENT = {"main": (593, 438), "options": (449, 341), "process manager": (433, 358),
          "update wizard": (496, 303), "about": (461, 189)}


def scaled(value, dpi):
    """A length of 96-DPI pixels at `dpi`, rounded as Windows' MulDiv does."""
    return (value * dpi + 48) // 96


def digest(path):
    """FNV-1a of a 24-bit bitmap file's red, green and blue bytes, top row
    first: what the driver works out of the pictures a control shows."""
    data = path.read_bytes()
    width, height = struct.unpack("<ii", data[18:26])
    start = struct.unpack("<I", data[10:14])[0]
    stride = (width * 3 + 3) & ~3
    value = 2166136261
    for y in range(height - 1, -1, -1):
        row = data[start + y * stride:][:width * 3]
        for x in range(0, width * 3, 3):
            for byte in (row[x + 2], row[x + 1], row[x]):
                value = ((value ^ byte) * 16777619) & 0xFFFFFFFF
    return value


@functools.lru_cache(maxsize=None)
def drawn_for(dpi):
    """The bitmaps drawn for a scale (NAME_150.bmp at 144 DPI; at 96, the
    ones without a scale in their name), by the digest of their pixels."""
    suffix = re.compile(r"_(125|150|200)$")
    want = f"_{dpi * 100 // 96}" if dpi != 96 else None
    drawn = {}
    for path in sorted((config.win64_dir() / "artwork").glob("*.bmp")):
        found = suffix.search(path.stem)
        if (found.group(0) if found else None) == want:
            drawn[digest(path)] = path.name
    return drawn


class ScreenshotsTest(VktTestCase):
    def open_menu(self, vkt, main, caption):
        x, y, w, h = vkt.control(main, cls="Button", text=caption).rect
        vkt.mouse_click(x + w // 2, y + h // 2)
        return vkt.popup_menu()

    def from_menu(self, vkt, main, caption, item, title):
        self.open_menu(vkt, main, caption)
        vkt.choose_menu_item(item)
        return vkt.find(title=title, timeout=15)

    def shot(self, vkt, label, window=None, kind=None):
        self.shots.append(vkt.screenshot(label))
        if window is not None:
            self.faults += self.texts_cut(vkt, window, label)
        if kind is not None:
            self.faults += self.pictures_wrong(vkt, window, label)
            w, h = CLIENT[kind]
            client = vkt.info(window).client[2:]
            want = [scaled(w, self.dpi), scaled(h, self.dpi)]
            if any(abs(a - b) > 1 for a, b in zip(client, want)):
                self.faults.append(f"{label}: client area {client}, {want} at {self.dpi} DPI")

    def texts_cut(self, vkt, window, shot):
        """Every visible text static of the window whose text needs more room
        than its box, or whose box reaches past the window's client area;
        every button whose caption is wider than the room beside its box;
        and, at a scale above 100 %, every column header whose text is cut.
        (At 100 % the columns keep the widths the windows always had, and
        the bitmap face does not fit "Hacker Program" in the first.)"""
        x, y, w, h = vkt.info(window).client
        cut = []
        for c in vkt.children(window):
            if not c.visible:
                continue
            cx, cy, cw, ch = c.client
            if c["class"] == "Static" and c.text and c.style & SS_TYPEMASK in TEXT_KINDS:
                needs = vkt.text_extent(c.hwnd)
                if needs[0] > cw or needs[1] > ch or cx < x or cy < y or cx + cw > x + w or cy + ch > y + h:
                    cut.append(f"{shot}: {c.text!r} needs {needs} in {c.client}, window client {[x, y, w, h]}")
            elif c["class"] == "Button" and c.text and c.style & BS_TYPEMASK != BS_GROUPBOX:
                # The box and the gap after it, or a push button's edges.
                beside = scaled(16, self.dpi) if c.style & BS_TYPEMASK in BOX_KINDS else \
                    0 if c.style & BS_TYPEMASK == BS_OWNERDRAW else 4
                needs = vkt.text_extent(c.hwnd, one_line=True)
                if needs[0] > cw - beside or needs[1] > ch:
                    cut.append(f"{shot}: button {c.text!r} needs {needs} + {beside} in {c.client}")
            elif c["class"] == "SysListView32" and self.dpi != 96:
                for column in vkt.list_view(c.hwnd)["columns"]:
                    needs = vkt.text_extent(c.hwnd, text=column.text, one_line=True)
                    if needs[0] + 2 * scaled(6, self.dpi) > column.width:
                        cut.append(f"{shot}: column {column.text!r} needs {needs[0]} in {column.width}")
        return cut

    def pictures_wrong(self, vkt, window, shot):
        """Every picture of the window not drawn for its scale: the lists of
        the tool bar and the drive tree, and the bitmaps, which fill their
        place (within a pixel: the place is scaled by its edges). Each shows
        the pixels of one of the bitmaps drawn for the scale, not a picture
        of another scale resized."""
        wrong = []
        for c in vkt.children(window):
            if not c.visible:
                continue
            if c["class"] in PICTURE_SIZES:
                pictures = vkt.pictures(c.hwnd)
                want = [scaled(PICTURE_SIZES[c["class"]], self.dpi)] * 2
                if pictures.normal == [0, 0]:
                    continue
                if pictures.normal != want:
                    wrong.append(f"{shot}: {c['class']} pictures {pictures.normal}, wanted {want}")
            elif c["class"] == "Static" and c.style & SS_TYPEMASK == SS_BITMAP:
                pictures = vkt.pictures(c.hwnd)
                if any(abs(a - b) > 1 for a, b in zip(pictures.normal, c.client[2:])):
                    wrong.append(f"{shot}: picture {pictures.normal} in {c.client}")
            else:
                continue
            if pictures.digest not in drawn_for(self.dpi):
                wrong.append(f"{shot}: {c['class']} at {c.client} shows none of the bitmaps drawn "
                             f"for {self.dpi} DPI")
        return wrong

    def visible(self, vkt, window, text):
        return next((c for c in vkt.children(window) if c.text == text and c.visible), None)

    def test_every_window(self):
        self.tour(96)

    def test_every_window_at_125_percent(self):
        self.tour(120)

    def test_every_window_at_150_percent(self):
        self.tour(144)

    def test_every_window_at_200_percent(self):
        self.tour(192)

    def test_a_window_that_meets_another_scale_lays_itself_out_again(self):
        # Windows says so with WM_DPICHANGED when the window is moved to a
        # monitor of another scale; Wine has one scale and never does, so
        # the test sends it.
        self.shots, self.faults, self.dpi = [], [], 144
        vkt = self.vkt(files={"VKT.dat": LIBRARY})
        main = vkt.main_window()
        info = vkt.info(main)
        frame_w, frame_h = info.rect[2] - info.client[2], info.rect[3] - info.client[3]
        w, h = CLIENT["main"]
        vkt.dpi_changed(main, self.dpi, (10, 10, 10 + scaled(w, self.dpi) + frame_w,
                                         10 + scaled(h, self.dpi) + frame_h))
        self.shot(vkt, "main-window-at-150-percent", main, "main")
        self.assertEqual(vkt.info(main).rect[:2], [10, 10])
        # Where the window opened at 150 % has them.
        places = {c["class"]: c.pos for c in vkt.children(main)}
        self.assertEqual(places["SysTreeView32"], [2, 2, 216, 459])
        self.assertEqual(places["SysListView32"], [222, 2, 665, 459])
        self.assertEqual(places["msctls_statusbar32"], [2, 461, 885, 28])
        _, tools = vkt.hinted_tools(main)
        self.assertEqual({tuple(b.rect[2:]) for b in tools.values()}, {(59, 57)})
        # The check boxes drawn again at the new size.
        tree = vkt.control(main, cls="SysTreeView32")
        self.assertEqual(vkt.pictures(tree).state, [24, 24])
        self.assertEqual(self.faults, [], "\n".join(self.faults))
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)

    def tour(self, dpi):
        self.shots, self.faults, self.dpi = [], [], dpi
        folder = self.temp_folder({"clean.exe": b"MZ clean", "games/trojan.exe": b"TROJAN HORSE"})
        vkt = self.vkt(files={"VKT.dat": LIBRARY, "Process.ini": self.data_file("Process.ini")},
                       drives={"d": folder, "z": None}, dpi=dpi)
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
        self.shot(vkt, "main-window", main, "main")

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
            self.shot(vkt, f"options-{page.lower()}", options, "options")
        vkt.close(options)
        vkt.wait_gone(options)

        manager = self.from_menu(vkt, main, "&Tools", "Process &Manager Pro", "Process Manager ")
        vkt.wait_until(lambda: vkt.list_view(vkt.control(manager, cls="SysListView32"))["rows"],
                       what="processes listed")
        self.shot(vkt, "process-manager", manager, "process manager")
        vkt.click(vkt.control(manager, cls="Button", text="&OK"))
        vkt.wait_gone(manager)

        wizard = self.from_menu(vkt, main, "&Tools", "&Update...", "Online Update")
        self.shot(vkt, "update-wizard-first-page", wizard, "update wizard")
        vkt.click(vkt.control(wizard, cls="Button", text="&Next"))
        vkt.wait_until(lambda: self.visible(vkt, wizard, "No any update data!"), timeout=20,
                       what="the second page's result")
        self.shot(vkt, "update-wizard-second-page", wizard)
        vkt.click(vkt.control(wizard, cls="Button", text="&Finish"))
        vkt.wait_gone(wizard)

        about = self.from_menu(vkt, main, "&Help", "&About...", "About")
        self.shot(vkt, "about-box", about, "about")
        x, y, w, h = vkt.info(about).rect
        vkt.mouse_click(x + w // 2, y + h // 2)
        vkt.wait_gone(about)

        self.assertEqual(len([s for s in self.shots if s and s.is_file()]), 12, self.shots)
        self.assertEqual(self.faults, [], "\n".join(self.faults))
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
