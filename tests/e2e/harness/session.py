"""One run of VKT.exe under Wine, with everything private to it: an X
display, a Wine prefix, a program folder, drive letters, a driver."""
import atexit
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

from . import config, prefix as prefixes
from .display import Display
from .driver import Driver, DriverError

MAIN_TITLE = "Vekturon 2003 Build 1.2"

# Where the program and the driver live inside each prefix. Both are under
# C: so that tests may unmap Wine's Z: drive (the whole Unix tree).
PROGRAM_DIR = r"C:\Vekturon"
_DRIVER_EXE = r"C:\vktdriver\vktdriver.exe"


# Runs not yet cleaned up; ended on SIGTERM (ctest's timeout) and at exit,
# so no display or Wine server outlives its test.
_live = set()


def _end_all():
    failures = []
    for run in list(_live):
        try:
            run.cleanup()
        except RuntimeError as e:
            failures.append(e)
    if failures:
        raise failures[0]


def _on_term(signum, frame):
    try:
        _end_all()
    finally:
        os._exit(128 + signum)


atexit.register(_end_all)
signal.signal(signal.SIGTERM, _on_term)


def _safe_name(name):
    return re.sub(r"[^A-Za-z0-9_.-]+", "_", name)


class Vkt:
    """Lays out and starts VKT.exe; the methods drive it through vktdriver.

    files   {name: bytes | str | Path}: files put in the program folder next
            to VKT.exe (str is written as cp1252 text, Path is copied).
            VKT.exe is always there; nothing else unless asked (see data_file).
    drives  {"d": Path | None}: Wine drive letters to map to folders, or to
            remove with None (Wine's own are c: and z:; z: is the whole Unix
            tree, so drive scans usually remove it). C: cannot be removed.
    program another Windows program to run in place of VKT.exe.
    dpi     the screen's scale in logical pixels per inch (96 is 100 %);
            above 96 the screen is large enough for every window at 200 %.
    """

    def __init__(self, name, files=None, drives=None, artifacts=None, program=None, dpi=96):
        self.name = _safe_name(name)
        self.artifacts = Path(artifacts or config.artifacts_dir()) / self.name
        self.workdir = Path(tempfile.mkdtemp(prefix="vkt-e2e-"))
        self.prefix = self.workdir / "prefix"
        self.display = None
        self.driver = None
        self.proc = None
        self._log = None
        self._shots = 0
        self._files = dict(files or {})
        self._drives = dict(drives or {})
        self._program = Path(program or config.vkt_exe())
        self.dpi = dpi
        self.display_size = (1024, 768) if dpi == 96 else (2560, 1600)

    # ---- set-up and clean-up -------------------------------------------

    def setup(self):
        _live.add(self)
        try:
            shutil.rmtree(self.artifacts, ignore_errors=True)
            self.artifacts.mkdir(parents=True, exist_ok=True)
            self._log = open(self.artifacts / "wine.log", "wb")
            template = config.template_dir()
            prefixes.ensure_template(template, log=self._log)
            prefixes.copy(template, self.prefix)
            self.program_dir.mkdir(parents=True)
            shutil.copy2(self._program, self.program_dir / self._program.name)
            for name, content in self._files.items():
                self.put_file(name, content)
            driver_dir = self.prefix / "drive_c" / "vktdriver"
            driver_dir.mkdir()
            shutil.copy2(config.driver_exe(), driver_dir / "vktdriver.exe")
            probe = config.driver_exe().with_name("vktprobe.dll")
            if probe.is_file():
                shutil.copy2(probe, driver_dir / probe.name)
            for letter, target in self._drives.items():
                self.map_drive(letter, target)
            if self.dpi != 96:
                self._set_dpi()
            width, height = self.display_size
            self.display = Display(f"{width}x{height}x24", log=self._log).start()
            self.driver = Driver(_DRIVER_EXE, self.env(), log=self._log)
            self._boot_session()
            return self
        except BaseException:
            self.cleanup()
            raise

    def _set_dpi(self):
        """Sets the prefix's scale before anything of the session runs:
        Wine reads it once, when its first program starts."""
        env = config.wine_env(self.prefix)
        for key in (r"HKCU\Control Panel\Desktop",
                    r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts"):
            subprocess.run([config.WINE64, "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD",
                            "/d", str(self.dpi), "/f"], env=env, stdin=subprocess.DEVNULL,
                           stdout=self._log, stderr=self._log, timeout=120, check=True)
        # The server writes the registry to the prefix when it ends, a few
        # seconds after its last program.
        subprocess.run([config.WINESERVER, "-w"], env=env, timeout=120, check=True)

    def _boot_session(self):
        """Brings the prefix's Wine session up with the driver as its only
        program, before the program under test starts.

        The first programs of a session each start a wine server, wait for
        wineboot and start a desktop process when they find none. Two of
        them starting at once (the program and the driver) race through
        all of that twice, and the program could be left without a desktop,
        never showing a window. One at a time, each step is waited for."""
        # The driver's first answer comes once its server runs and wineboot
        # has set the session up. Listing windows needs the desktop, so it
        # starts the desktop process; its hidden tray window shows it is up.
        self.wait_until(lambda: any(w["class"] == "Shell_TrayWnd" for w in self.windows()),
                        Driver.START_TIMEOUT, "the Wine desktop")

    def cleanup(self):
        """Ends everything this run started; safe to call more than once."""
        _live.discard(self)
        # A server that would not end is reported once the rest is cleaned up.
        failure = None
        if self.driver:
            self.driver.stop()
        if self.prefix.exists():
            try:
                prefixes.kill_server(self.prefix)
            except RuntimeError as e:
                failure = e
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
        if self.proc:
            self.proc.wait()
        if self.display:
            self.display.stop()
        if self._log:
            self._log.close()
            self._log = None
        shutil.rmtree(self.workdir, ignore_errors=True)
        if failure:
            raise failure

    def __enter__(self):
        return self.setup()

    def __exit__(self, kind, value, tb):
        if kind is not None:
            self.screenshot("failure")
        self.cleanup()

    def env(self):
        return config.wine_env(self.prefix, self.display.name if self.display else None)

    # ---- program folder and drives -------------------------------------

    @property
    def program_dir(self):
        """The program folder on the Unix side (C:\\Vekturon in Wine)."""
        return self.prefix / "drive_c" / "Vekturon"

    def put_file(self, name, content):
        path = self.program_dir / name
        if isinstance(content, Path):
            shutil.copy2(content, path)
        elif isinstance(content, str):
            path.write_bytes(content.encode("cp1252"))
        else:
            path.write_bytes(bytes(content))
        return path

    def map_drive(self, letter, target):
        link = self.prefix / "dosdevices" / (letter.lower().rstrip(":") + ":")
        if link.is_symlink() or link.exists():
            link.unlink()
        if target is not None:
            os.symlink(os.path.abspath(target), link)

    def windows_path(self, unix_path):
        """The Wine path of a file inside the prefix's C: drive."""
        rel = Path(unix_path).resolve().relative_to((self.prefix / "drive_c").resolve())
        return "C:\\" + str(rel).replace("/", "\\")

    # ---- the program ---------------------------------------------------

    def start(self, wait_main=True, timeout=60):
        """Starts VKT.exe; by default waits for its main window and returns
        it, failing at once should the program end first."""
        exe = PROGRAM_DIR + "\\" + self._program.name
        self.proc = subprocess.Popen([config.WINE64, exe], cwd=self.program_dir,
                                     env=self.env(), stdin=subprocess.DEVNULL,
                                     stdout=self._log, stderr=self._log)
        if not wait_main:
            return None

        def shown():
            if not self.running:
                self.fail_step(f"{self._program.name} ended with exit code {self.proc.returncode}"
                               f" before its main window showed")
            return self.try_call("find", timeout=0, title=MAIN_TITLE, visible=True)
        return self.wait_until(shown, timeout, f"window title={MAIN_TITLE}", interval=0.2)

    def main_window(self, timeout=30):
        return self.find(title=MAIN_TITLE, timeout=timeout)

    def wait_exit(self, timeout=30):
        """Waits for VKT.exe to end; returns its exit code."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.fail_step(f"VKT.exe still running after {timeout} s")

    def run_wine(self, *args, timeout=120):
        """Runs a Windows command in this prefix (e.g. "reg", "query", key)
        while the program runs or after; gives (exit code, stdout text)."""
        done = subprocess.run([config.WINE64, *args], env=self.env(), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)
        return done.returncode, done.stdout.decode("cp1252", "replace")

    @property
    def running(self):
        return self.proc is not None and self.proc.poll() is None

    # ---- failures and pictures -----------------------------------------

    def screenshot(self, label="screen"):
        """Saves the test's screen to the artifacts folder; returns the path."""
        if not self.display or not self.display.proc:
            return None
        if self.driver:
            self.try_call("settle")
        self._shots += 1
        return self.display.screenshot(self.artifacts / f"{self._shots:02d}-{_safe_name(label)}.png")

    def fail_step(self, message):
        shot = self.screenshot("failed-step")
        raise DriverError(f"{message} (screenshot: {shot})")

    def call(self, command, timeout=None, **fields):
        """Runs a driver command; on failure saves a screenshot and raises."""
        try:
            return self.driver.call(command, timeout=timeout, **fields)
        except DriverError as e:
            self.fail_step(str(e))

    def try_call(self, command, timeout=None, **fields):
        """Like call, but gives None instead of failing (for probes)."""
        try:
            return self.driver.call(command, timeout=timeout, **fields)
        except DriverError:
            return None

    def wait_until(self, probe, timeout=10, what="condition", interval=0.05):
        """Polls probe() until it gives a true value, which is returned."""
        deadline = time.monotonic() + timeout
        while True:
            value = probe()
            if value:
                return value
            if time.monotonic() >= deadline:
                self.fail_step(f"timed out after {timeout} s waiting for {what}")
            time.sleep(interval)

    # ---- windows -------------------------------------------------------

    def find(self, title=None, cls=None, timeout=10, visible=True):
        """A top-level window by exact caption and/or class, waited for."""
        return self.call("find", timeout=timeout, title=title, **{"class": cls}, visible=visible)

    def windows(self, visible=None):
        return self.call("windows", visible=visible)["windows"]

    def info(self, hwnd):
        return self.call("info", hwnd=_h(hwnd))

    def wait_gone(self, hwnd, timeout=10):
        """Waits until the window is destroyed or hidden."""
        return self.call("gone", timeout=timeout, hwnd=_h(hwnd))

    def children(self, hwnd):
        """Every descendant control: class, text, id, rect/pos/client as
        [x, y, w, h] (rect and client on the screen, pos in the parent's
        client area), enabled, visible, checked (None unless a check box or
        radio button)."""
        return self.call("children", hwnd=_h(hwnd))["children"]

    def control(self, parent, cls=None, text=None, id=None, timeout=10):
        """The first descendant matching all given criteria (text compares
        with and without "&"), waited for."""
        def probe():
            for c in self.children(parent):
                if cls is not None and c["class"] != cls:
                    continue
                if text is not None and c.text != text and c.text.replace("&", "") != text:
                    continue
                if id is not None and c.id != id:
                    continue
                return c
            return None
        return self.wait_until(probe, timeout, f"control class={cls} text={text} id={id}")

    def click(self, hwnd):
        """BM_CLICK, posted: the program may open a modal window in answer."""
        return self.call("click", hwnd=_h(hwnd))

    def set_text(self, hwnd, value):
        return self.call("settext", hwnd=_h(hwnd), value=value)

    def text(self, hwnd):
        return self.call("text", hwnd=_h(hwnd)).text

    def text_extent(self, hwnd, text=None, one_line=False):
        """(width, height) a static's text needs in its own font, wrapped at
        the static's width as it draws it; with one_line, the room `text`
        (else the window's text) needs on one line in the window's font."""
        r = self.call("text_extent", hwnd=_h(hwnd), text=text, one_line=int(one_line))
        return r.width, r.height

    def pictures(self, hwnd):
        """The size of the pictures a control shows: {"normal": [w, h] (a
        tool bar's or tree's image list, a static's bitmap), "state": [w, h]
        (a tree's check boxes)}; [0, 0] where there are none."""
        return self.call("pictures", hwnd=_h(hwnd))

    def dpi_changed(self, hwnd, dpi, frame):
        """Sends WM_DPICHANGED as Windows does when a window meets another
        scale: the new DPI and the suggested frame (left, top, right,
        bottom on the screen)."""
        left, top, right, bottom = frame
        return self.call("dpi_changed", hwnd=_h(hwnd), dpi=dpi, left=left, top=top, right=right,
                         bottom=bottom).result

    def close(self, hwnd):
        """Posts WM_CLOSE."""
        return self.call("close", hwnd=_h(hwnd))

    def post(self, hwnd, msg, wparam=0, lparam=0):
        return self.call("post", hwnd=_h(hwnd), msg=msg, wparam=wparam, lparam=lparam)

    def send(self, hwnd, msg, wparam=0, lparam=0, lstr=None):
        """Sends a message; `lstr` passes a text in the program's memory as lparam."""
        return self.call("send", hwnd=_h(hwnd), msg=msg, wparam=wparam, lparam=lparam, lstr=lstr).result

    def key(self, hwnd, vk):
        """Posts a key's press and release. A window that the press closes
        (Escape on a menu) is gone by the release: that is no failure."""
        try:
            return self.driver.call("key", hwnd=_h(hwnd), vk=vk)
        except DriverError as e:
            if self.try_call("info", hwnd=_h(hwnd)) is not None:
                self.fail_step(str(e))
            return None

    # ---- common controls -----------------------------------------------

    def combo(self, hwnd):
        """{"items": [...], "selected": index, "text": ...}"""
        return self.call("combo", hwnd=_h(hwnd))

    def combo_select(self, hwnd, index=None, item=None):
        return self.call("combo_select", hwnd=_h(hwnd), index=index, item=item)

    def list_view(self, hwnd):
        """{"columns": [{"text", "width"}], "rows": [[cell, ...]], "selected": [row, ...]}"""
        return self.call("listview", hwnd=_h(hwnd))

    def select_row(self, hwnd, row):
        return self.call("lv_select", hwnd=_h(hwnd), row=row)

    def tree_view(self, hwnd):
        """Items in display order: {"item", "level", "text", "state_image"
        (check boxes: 1 unticked, 2 ticked), "selected", "expanded", "image",
        "rect" (text rect in the tree's client area, None when scrolled away)}."""
        return self.call("treeview", hwnd=_h(hwnd))["items"]

    def tree_point(self, hwnd, item, part="state"):
        """Where a user clicks an item's check box (part="state") or label."""
        return self.call("tv_hit", hwnd=_h(hwnd), item=_h(item), part=part)

    def tree_click(self, hwnd, item, part="state", button="left"):
        """Clicks an item's check box or label with real (X) mouse input."""
        point = self.tree_point(hwnd, item, part)
        self.mouse_click(*point.screen, button=button)

    def tree_set_state(self, hwnd, item, state_image):
        return self.call("tv_setstate", hwnd=_h(hwnd), item=_h(item), state_image=state_image)

    def status_bar(self, hwnd):
        """Panel texts, in order."""
        return [p.text for p in self.call("statusbar", hwnd=_h(hwnd))["panels"]]

    def tool_bar(self, hwnd):
        """Buttons: {"index", "id", "separator", "enabled", "checked",
        "hidden", "image", "text", "tooltip", "rect" (screen)}."""
        return self.call("toolbar", hwnd=_h(hwnd))["buttons"]

    def hinted_tools(self, window, hint="Begin Scan"):
        """The tool bar of `window` that has a button with `hint`, and its
        buttons by hint: (bar, {hint: button})."""
        for bar in (c for c in self.children(window) if c["class"] == "ToolbarWindow32"):
            buttons = self.tool_bar(bar)
            if any(b.tooltip == hint for b in buttons):
                return bar, {b.tooltip: b for b in buttons if not b.separator}
        self.fail_step(f"no tool bar with a button {hint!r}")

    def press_tool(self, hwnd, index):
        """WM_COMMAND of the button at `index` to the tool bar's owner."""
        return self.call("tb_press", hwnd=_h(hwnd), index=index)

    def click_tool(self, hwnd, index, button="left"):
        """Clicks the tool button at `index` with real (X) mouse input."""
        x, y, w, h = self.tool_bar(hwnd)[index].rect
        self.mouse_click(x + w // 2, y + h // 2, button=button)

    def tool_tip_at(self, x, y, timeout=10):
        """Rests the (X) mouse at a screen point and gives the text of the
        tool tip that shows there."""
        def shown():
            for w in self.windows(visible=True):
                if w["class"] == "tooltips_class32" and w.text:
                    return w.text
            return None
        # Away first, until any earlier tip has gone, so the text read is
        # the one for this point.
        self.mouse_move(self.display_size[0] - 1, self.display_size[1] - 1)
        self.wait_until(lambda: shown() is None, timeout, "earlier tool tips to go")
        self.mouse_move(x - 1, y - 1)
        self.mouse_move(x, y)
        return self.wait_until(shown, timeout, f"a tool tip at {x},{y}")

    def tool_tip(self, toolbar, index, timeout=10):
        """The tool tip of the tool button at `index`, shown by hovering."""
        x, y, w, h = self.tool_bar(toolbar)[index].rect
        return self.tool_tip_at(x + w // 2, y + h // 2, timeout)

    # ---- message boxes and menus ---------------------------------------

    def message_box(self, timeout=10, title=None):
        """Waits for a message box: {"hwnd", "title", "text", "buttons":
        [{"text" (without "&"), "id"}], "icon"}."""
        return self.call("msgbox", timeout=timeout, title=title)

    def no_message_box(self):
        """True when no message box is showing right now."""
        return not [w for w in self.windows(visible=True) if w["class"] == "#32770"]

    def answer(self, box, button):
        """Presses a message box button by caption ("OK", "Abort"...) and
        waits for the box to go."""
        self.call("msgbox_press", hwnd=_h(box), button=button)
        self.wait_gone(box)

    def popup_menu(self, timeout=10):
        """Waits for an open popup menu: {"hwnd", "hmenu", "rect", "items":
        [{"index", "id", "text" (with "&"), "separator", "grayed", "checked",
        "submenu", "rect" (screen)}]}."""
        return self.call("menu", timeout=timeout)

    def choose_menu_item(self, text, timeout=10):
        """Clicks the item of the open popup menu whose caption is `text`
        (with or without "&") with real (X) mouse input."""
        menu = self.popup_menu(timeout)
        for item in menu["items"]:
            if text in (item.text, item.text.replace("&", "")):
                x, y, w, h = item.rect
                self.mouse_click(x + w // 2, y + h // 2)
                return item
        self.fail_step(f"no menu item {text!r} in {[i.text for i in menu['items']]}")

    # ---- real mouse input on the test's display ------------------------

    def mouse_move(self, x, y):
        # --sync waits for the pointer to move, which it never does when it
        # already stands there.
        if self.display.pointer() != (x, y):
            self.display.xdotool("mousemove", "--sync", x, y)

    def mouse_click(self, x, y, button="left", count=1):
        self.mouse_move(x, y)
        self.display.xdotool("click", "--repeat", count, _X_BUTTON[button])

    def mouse_drag(self, start, end, button="left", steps=10):
        self.mouse_move(*start)
        self.display.xdotool("mousedown", _X_BUTTON[button])
        for i in range(1, steps + 1):
            self.mouse_move(start[0] + (end[0] - start[0]) * i // steps,
                            start[1] + (end[1] - start[1]) * i // steps)
        self.display.xdotool("mouseup", _X_BUTTON[button])

    def post_mouse(self, hwnd, x, y, button="left", action="click"):
        """Mouse messages posted to a control at a client point (no X input)."""
        return self.call("mouse", hwnd=_h(hwnd), x=x, y=y, button=button, action=action)


_X_BUTTON = {"left": 1, "middle": 2, "right": 3}


def _h(window):
    """A window handle from a handle or from a driver answer that has one."""
    if isinstance(window, dict):
        return window.get("hwnd", window.get("item"))
    return window
