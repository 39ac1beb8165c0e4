"""Files planted to stall or fool a scan, on a Wine drive over a Linux
folder: a named pipe and a socket named like programs, and links that lead
back up the tree (Wine lists them as folders). VKT.exe and vkt-scan.exe end
in bounded time, find the one trojan once, delete nothing else and report
what they could not check."""
import os
import socket
import unittest

from harness import VktTestCase, make_library
from harness import config

LIBRARY = make_library([("Trojan A", "ta.exe", "TROJ", 4, 0)])
SCANNER = r"C:\Vekturon\vkt-scan.exe"


class HostileFilesTest(VktTestCase):
    def hostile_drive(self):
        folder = self.temp_folder({"hit.exe": b"TROJAN", "clean.exe": b"MZ clean", "sub/inner.exe": b"MZ"})
        os.mkfifo(folder / "pipe.exe")
        listener = socket.socket(socket.AF_UNIX)
        self.addCleanup(listener.close)
        listener.bind(str(folder / "sock.exe"))
        os.symlink("..", folder / "sub" / "up")      # back to the drive's root
        os.symlink(".", folder / "sub" / "self")     # to itself
        os.symlink("../sub", folder / "sub" / "again")  # to itself by another way
        return folder

    def test_drive_scan_ends_and_finds_the_trojan_once(self):
        folder = self.hostile_drive()
        vkt = self.vkt(files={"VKT.dat": LIBRARY}, drives={"d": folder, "z": None})
        main = vkt.main_window()
        tree = vkt.control(main, cls="SysTreeView32")
        c = next(i for i in vkt.tree_view(tree) if i.text == " (C:)")
        vkt.tree_click(tree, c, part="state")
        vkt.wait_until(lambda: next(i for i in vkt.tree_view(tree) if i.text == " (C:)").state_image == 1,
                       what="C: unticked")
        bar, tools = vkt.hinted_tools(main)
        vkt.click_tool(bar, tools["Begin Scan"].index)
        # hit, clean, pipe, sock and sub\inner: each once, however many ways
        # lead to them.
        box = vkt.message_box(timeout=90, title="Scan Over")
        self.assertEqual(box.text, "Total scan 5 files,Found 1 hacker or trojan!")
        rows = vkt.list_view(vkt.control(main, cls="SysListView32"))["rows"]
        self.assertEqual(rows, [["Trojan A", r"D:\hit.exe", "Killed"]])
        vkt.answer(box, "OK")
        self.assertFalse((folder / "hit.exe").exists())
        self.assertEqual((folder / "clean.exe").read_bytes(), b"MZ clean")
        vkt.close(main)
        self.assertEqual(vkt.wait_exit(), 0)

    def test_vkt_scan_reports_what_it_could_not_check(self):
        exe = config.win64_dir() / "src" / "cli" / "vkt-scan.exe"
        if not exe.is_file():
            self.skipTest(f"{exe} is not built")
        folder = self.hostile_drive()
        vkt = self.vkt(files={"VKT.dat": LIBRARY}, drives={"v:": folder}, start=False, program=exe)
        for jobs in ("1", "2"):
            code, out = vkt.run_wine(SCANNER, "--jobs", jobs, "--no-summary", "V:\\", timeout=60)
            self.assertEqual(code, 1, out)
            self.assertEqual(out.replace("\r\n", "\n"), "V:\\hit.exe: Trojan A FOUND\n")
        code, out = vkt.run_wine(SCANNER, "--no-summary", r"V:\pipe.exe", timeout=60)
        self.assertEqual(code, 2, out)
        self.assertEqual(out, "")


if __name__ == "__main__":
    unittest.main()
