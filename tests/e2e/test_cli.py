"""vkt-scan.exe, the console scanner, on a Wine drive."""
import hashlib
import json
import os
import unittest

from harness import VktTestCase, make_library
from harness import config

LIBRARY = make_library([("Cli Trojan", "clitroj.exe", "CLITROJ", 8, 4)])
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
        self.assertEqual(lines[:8], [
            r"V:\hit.exe: Cli Trojan FOUND",
            r"V:\Sub\HIT2.EXE: Cli Trojan FOUND",
            "",
            "Scanned files: 3",
            "Found: 2",
            "Removed: 0",
            "Errors: 0",
            lines[7],
        ])
        self.assertRegex(lines[7], r"^Time: \d+\.\d{3} s$")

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
        self.assertEqual(lines[:9], [
            r"V:\Sub\hit.exe: Cli Trojan FOUND",
            r"V:\Sub\hit.exe: Moved to V:\Quarantine" + "\\" + ident + ".",
            "",
            "Scanned files: 2",
            "Found: 1",
            "Removed: 0",
            "Moved: 1",
            "Errors: 0",
            lines[8],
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
        self.assertEqual([p.name for p in (folder / "Quarantine").iterdir()], ["manifest.jsonl"])
        self.assertEqual((folder / "Quarantine" / "manifest.jsonl").read_bytes(), b"")


if __name__ == "__main__":
    unittest.main()
