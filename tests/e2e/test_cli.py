"""vkt-scan.exe, the console scanner, on a Wine drive."""
import hashlib
import json
import os
import queue
import re
import shutil
import signal
import subprocess
import threading
import time
import unittest

from harness import VktTestCase, make_library
from harness import config
from harness.config import WINE64

LIBRARY = make_library([("Cli Trojan", "clitroj.exe", "CLITROJ", 8, 4)])
OTHER = make_library([("Cli Other", "other.exe", "CLITROX", 8, 4)])
HIT = b"MZ\0\0CLITROJ\0rest"
SCANNER = r"C:\Vekturon\vkt-scan.exe"


class CliTest(VktTestCase):
    def test_drive_with_hits_gives_their_lines_and_exit_code_1(self):
        exe = config.win64_dir() / "src" / "cli" / "vkt-scan.exe"
        if not exe.is_file():
            self.skipTest(f"{exe} is not built")
        folder = self.temp_folder({
            "hit.exe": HIT,
            "notes.txt": HIT,              # not a program file
            "Sub/HIT2.EXE": HIT,           # "*.exe" in any letter case
            "Sub/clean.exe": b"MZ\0\0CLITROX\0",
        })
        # The library is the VKT.dat beside the program.
        vkt = self.vkt(files={"VKT.dat": LIBRARY}, drives={"v:": folder}, start=False, program=exe)

        code, out = vkt.run_wine(SCANNER, "--jobs", "1", "V:\\")
        lines = out.replace("\r\n", "\n").split("\n")
        self.assertEqual(code, 1, out)
        self.assertEqual(lines[:9], [
            r"V:\hit.exe: Cli Trojan FOUND",
            r"V:\Sub\HIT2.EXE: Cli Trojan FOUND",
            "",
            "Scanned files: 3",
            "Found: 2",
            "Removed: 0",
            "Skipped: 0",
            "Errors: 0",
            lines[8],
        ])
        self.assertRegex(lines[8], r"^Time: \d+\.\d{3} s$")

        code, out = vkt.run_wine(SCANNER, "--no-summary", r"V:\Sub\clean.exe")
        self.assertEqual((code, out), (0, ""))

        code, out = vkt.run_wine(SCANNER, "--remove", "--no-summary", "--jobs", "2", "V:\\")
        self.assertEqual(code, 1, out)
        self.assertEqual(sorted(out.replace("\r\n", "\n").splitlines()), sorted([
            r"V:\hit.exe: Cli Trojan FOUND",
            r"V:\hit.exe: Removed.",
            r"V:\Sub\HIT2.EXE: Cli Trojan FOUND",
            r"V:\Sub\HIT2.EXE: Removed.",
        ]))
        self.assertEqual(sorted(p.name for p in folder.rglob("*") if p.is_file()),
                         ["clean.exe", "notes.txt"])

    def test_move_takes_a_hit_into_quarantine_and_restore_puts_it_back(self):
        exe = config.win64_dir() / "src" / "cli" / "vkt-scan.exe"
        if not exe.is_file():
            self.skipTest(f"{exe} is not built")
        folder = self.temp_folder({"Sub/hit.exe": HIT, "clean.exe": b"MZ\0\0CLITROX\0"})
        os.utime(folder / "Sub" / "hit.exe", (1000000000, 1000000000))
        vkt = self.vkt(files={"VKT.dat": LIBRARY}, drives={"v:": folder}, start=False, program=exe)
        ident = hashlib.sha256(HIT).hexdigest()[:16]

        code, out = vkt.run_wine(SCANNER, "--move", r"V:\Quarantine", "--jobs", "1", "V:\\")
        lines = out.replace("\r\n", "\n").split("\n")
        self.assertEqual(code, 1, out)
        self.assertEqual(lines[:10], [
            r"V:\Sub\hit.exe: Cli Trojan FOUND",
            r"V:\Sub\hit.exe: Moved to V:\Quarantine" + "\\" + ident + ".",
            "",
            "Scanned files: 2",
            "Found: 1",
            "Removed: 0",
            "Moved: 1",
            "Skipped: 0",
            "Errors: 0",
            lines[9],
        ])
        self.assertFalse((folder / "Sub" / "hit.exe").exists())
        self.assertEqual((folder / "Quarantine" / ident).read_bytes(), HIT)
        record = json.loads((folder / "Quarantine" / "manifest.jsonl").read_text())
        self.assertEqual((record["id"], record["path"], record["size"], record["sha256"], record["entry"]),
                         (ident, r"V:\Sub\hit.exe", len(HIT), hashlib.sha256(HIT).hexdigest(), "Cli Trojan"))

        # The quarantine folder is not scanned again, even with every file.
        code, out = vkt.run_wine(SCANNER, "--move", r"V:\Quarantine", "--all-files", "--no-summary", "V:\\")
        self.assertEqual((code, out), (0, ""))

        code, out = vkt.run_wine(SCANNER, "--quarantined", r"V:\Quarantine")
        self.assertEqual(code, 0, out)
        self.assertEqual(out.replace("\r\n", "\n"),
                         f"{ident} {record['moved']} V:\\Sub\\hit.exe: Cli Trojan\n")

        code, out = vkt.run_wine(SCANNER, "--restore", r"V:\Quarantine")
        self.assertEqual(code, 0, out)
        self.assertEqual(out.replace("\r\n", "\n"),
                         r"V:\Sub\hit.exe: Restored from V:\Quarantine" + "\\" + ident + ".\n")
        self.assertEqual((folder / "Sub" / "hit.exe").read_bytes(), HIT)
        self.assertEqual(os.stat(folder / "Sub" / "hit.exe").st_mtime, 1000000000)
        # The held file is gone; the manifest and the lock the runs share stay.
        self.assertEqual(sorted(p.name for p in (folder / "Quarantine").iterdir()), ["lock", "manifest.jsonl"])
        self.assertEqual((folder / "Quarantine" / "manifest.jsonl").read_bytes(), b"")

    def test_peers_options_work_on_a_drive(self):
        """Exit codes, errors in JSON, a file list, a log and a second
        library, as a Windows administrator's script would use them."""
        exe = config.win64_dir() / "src" / "cli" / "vkt-scan.exe"
        if not exe.is_file():
            self.skipTest(f"{exe} is not built")
        folder = self.temp_folder({
            "hit.exe": HIT,
            "clean.exe": b"MZ\0\0CLITROX\0",
            "Sub/HIT2.EXE": HIT,
            "list.txt": b"\xef\xbb\xbfV:\\clean.exe\r\n\r\nV:\\Sub\\HIT2.EXE\r\n",
            "extra.dat": OTHER,
        })
        vkt = self.vkt(files={"VKT.dat": LIBRARY}, drives={"v:": folder}, start=False, program=exe)

        # What Windows' own commands take for their help.
        code, out = vkt.run_wine(SCANNER, "/?")
        self.assertEqual(code, 0, out)
        self.assertTrue(out.startswith("usage: vkt-scan [OPTIONS] PATH..."), out)

        # Found takes precedence; otherwise what could not be checked.
        for args, expected in [((r"V:\clean.exe",), 0), ((r"V:\missing.exe",), 2), ((r"V:\hit.exe",), 1),
                               ((r"V:\missing.exe", r"V:\hit.exe"), 1), ((r"V:\missing.exe", r"V:\clean.exe"), 2)]:
            code, out = vkt.run_wine(SCANNER, "-q", *args)
            self.assertEqual(code, expected, args)

        # Each PATH that cannot be checked is a JSON line where it happened.
        code, out = vkt.run_wine(SCANNER, "--json", "-j", "1", r"V:\missing.exe", r"V:\hit.exe")
        self.assertEqual(code, 1, out)
        lines = [json.loads(line) for line in out.splitlines()]
        self.assertEqual(len(lines), 3, out)
        self.assertEqual(sorted(lines[0]), ["error", "path"])
        self.assertEqual(lines[0]["path"], r"V:\missing.exe")
        self.assertEqual(lines[1]["path"], r"V:\hit.exe")
        summary = dict(lines[2]["summary"])
        del summary["seconds"]
        self.assertEqual(summary, {"files": 1, "found": 1, "findings": 1, "removed": 0, "moved": 0, "killed": 0,
                                   "skipped": 0, "errors": 1})

        # A list as Windows writes it (byte order mark, CR LF, an empty
        # line), and a log whose lines end as standard output's do.
        code, out = vkt.run_wine(SCANNER, "-f", r"V:\list.txt", "-l", r"V:\scan.log", "-q", r"V:\missing.exe")
        self.assertEqual(code, 1, out)
        self.assertEqual(out.replace("\r\n", "\n"), "V:\\Sub\\HIT2.EXE: Cli Trojan FOUND\n")
        log = (folder / "scan.log").read_bytes().decode("utf-8")
        self.assertEqual(log.count("\n"), log.count("\r\n"), log)
        lines = log.split("\r\n")
        self.assertEqual(len(lines), 4, log)
        self.assertRegex(lines[0], r"^vkt-scan started \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ: "
                                   + re.escape(r"vkt-scan -f V:\list.txt -l V:\scan.log -q V:\missing.exe") + "$")
        self.assertTrue(lines[1].startswith("vkt-scan: V:\\missing.exe: "), lines[1])
        self.assertEqual(lines[2:], ["V:\\Sub\\HIT2.EXE: Cli Trojan FOUND", ""])

        # Two libraries: each finding names its own.
        code, out = vkt.run_wine(SCANNER, "--library", r"C:\Vekturon\VKT.dat", "--library", r"V:\extra.dat",
                                 "-q", "-j", "1", r"V:\hit.exe", r"V:\clean.exe")
        self.assertEqual(code, 1, out)
        self.assertEqual(out.replace("\r\n", "\n").splitlines(), [
            r"V:\hit.exe: Cli Trojan FOUND (VKT.dat)",
            r"V:\clean.exe: Cli Other FOUND (extra.dat)",
        ])

    def test_watch_removes_a_hit_copied_onto_the_drive(self):
        exe = config.win64_dir() / "src" / "cli" / "vkt-scan.exe"
        if not exe.is_file():
            self.skipTest(f"{exe} is not built")
        folder = self.temp_folder({"clean.exe": b"MZ\0\0CLITROX\0", "Sub/old.txt": b"x"})
        source = self.temp_folder({"hit.exe": HIT})
        vkt = self.vkt(files={"VKT.dat": LIBRARY}, drives={"d:": folder}, start=False, program=exe)

        proc = subprocess.Popen([WINE64, SCANNER, "--watch", "--remove", "D:\\"], env=vkt.env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        lines = {"out": queue.Queue(), "err": queue.Queue()}

        def pump(stream, into):
            for raw in iter(stream.readline, b""):
                into.put(raw.decode("cp1252", "replace").rstrip("\r\n"))
            into.put(None)

        for name, stream in (("out", proc.stdout), ("err", proc.stderr)):
            threading.Thread(target=pump, args=(stream, lines[name]), daemon=True).start()
        seen = {"out": [], "err": []}

        def wait_line(name, wanted, timeout=60):
            give_up = time.monotonic() + timeout
            while wanted not in seen[name]:
                left = give_up - time.monotonic()
                if left <= 0:
                    self.fail(f"no line {wanted!r} on {name} in {timeout} s: {seen}")
                try:
                    line = lines[name].get(timeout=left)
                except queue.Empty:
                    continue
                if line is None:
                    self.fail(f"{name} ended before {wanted!r}: {seen}")
                seen[name].append(line)

        wait_line("err", "vkt-scan: watching 1 folder tree for new files")
        shutil.copy(source / "hit.exe", folder / "Sub" / "hit.exe")
        wait_line("out", r"D:\Sub\hit.exe: Cli Trojan FOUND")
        wait_line("out", r"D:\Sub\hit.exe: Removed.")

        # Ctrl+C, as Wine passes SIGINT to the console's handlers.
        proc.send_signal(signal.SIGINT)
        self.assertEqual(proc.wait(timeout=60), 1)
        wait_line("out", "Errors: 0")
        self.assertEqual(seen["out"][:8], [
            r"D:\Sub\hit.exe: Cli Trojan FOUND",
            r"D:\Sub\hit.exe: Removed.",
            "",
            "Scanned files: 2",
            "Found: 1",
            "Removed: 1",
            "Skipped: 0",
            "Errors: 0",
        ])
        # Deleted through the handle that was checked: gone once it closed.
        self.assertFalse((folder / "Sub" / "hit.exe").exists())
        # Nothing else was said: no error, no lost changes.
        while (line := lines["err"].get(timeout=30)) is not None:
            seen["err"].append(line)
        self.assertEqual(seen["err"], ["vkt-scan: watching 1 folder tree for new files"])


if __name__ == "__main__":
    unittest.main()
