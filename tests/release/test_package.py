"""The Debian package as an admin gets it: what dpkg says it holds and how,
its control fields, its manual pages, lintian's verdict, and the unpacked
vkt-scan finding the packaged library by itself. Reads the package that the
fixture deb.unpack made from VKT_LINUX_DIR into VKT_DEB_WORK (out/, and
root/ unpacked with dpkg -x)."""
import gzip
import os
import shutil
import subprocess
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
WORK = Path(os.environ["VKT_DEB_WORK"])
BUILD = Path(os.environ["VKT_LINUX_DIR"])
DEB = WORK / "out" / "vekturon_1.2_amd64.deb"
UNPACKED = WORK / "root"

# Path, mode: everything the package holds (folders apart).
FILES = {
    "etc/logrotate.d/vekturon": "-rw-r--r--",
    "lib/systemd/system/vkt-watch.service": "-rw-r--r--",
    "usr/bin/vkt-lib": "-rwxr-xr-x",
    "usr/bin/vkt-scan": "-rwxr-xr-x",
    "usr/share/doc/vekturon/changelog.gz": "-rw-r--r--",
    "usr/share/doc/vekturon/copyright": "-rw-r--r--",
    "usr/share/doc/vekturon/examples/logrotate": "-rw-r--r--",
    "usr/share/doc/vekturon/examples/vkt-watch.service": "-rw-r--r--",
    "usr/share/man/man1/vkt-lib.1.gz": "-rw-r--r--",
    "usr/share/man/man1/vkt-scan.1.gz": "-rw-r--r--",
    "usr/share/vekturon/VKT.dat": "-rw-r--r--",
}
# The standard anti-malware test file, which the shipped entry finds.
TEST_FILE = rb"X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"


def run(*command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


class PackageTest(unittest.TestCase):
    def test_files_owners_modes_and_times(self):
        listing = run("dpkg-deb", "--contents", str(DEB))
        self.assertEqual(listing.returncode, 0, listing.stderr)
        epoch = run("git", "-C", str(ROOT), "log", "-1", "--format=%cd", "--date=format-local:%Y-%m-%d %H:%M",
                    env={**os.environ, "TZ": "UTC"}).stdout.strip()
        files, owners, times = {}, set(), set()
        for line in listing.stdout.splitlines():
            mode, owner, _size, day, clock, name = line.split(None, 5)
            owners.add(owner)
            times.add(f"{day} {clock}")
            if not mode.startswith("d"):
                files[name.removeprefix("./")] = mode
        self.assertEqual(files, FILES)
        self.assertEqual(owners, {"root/root"})
        self.assertEqual(times, {epoch})

    def test_control_fields(self):
        fields = {}
        for line in run("dpkg-deb", "--field", str(DEB)).stdout.splitlines():
            if not line.startswith(" "):
                key, _, value = line.partition(": ")
                fields[key] = value
        self.assertEqual((fields["Package"], fields["Version"], fields["Architecture"]), ("vekturon", "1.2", "amd64"))
        self.assertEqual(fields["Maintainer"], "Vekturon Maintainers <packages@vekturon.example>")
        depends = [d.split(" ")[0] for d in fields["Depends"].split(", ")]
        self.assertEqual(sorted(depends), ["libc6", "libgcc-s1", "libstdc++6"])
        self.assertEqual(run("dpkg-deb", "--info", str(DEB), "conffiles").stdout, "/etc/logrotate.d/vekturon\n")

    def test_lintian_reports_no_error_or_warning(self):
        checked = run("lintian", "--tag-display-limit", "0", str(DEB))
        problems = [line for line in checked.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(problems, [])

    def test_programs_are_stripped_hardened_and_carry_no_build_path(self):
        for name in ("vkt-scan", "vkt-lib"):
            with self.subTest(name):
                program = UNPACKED / "usr/bin" / name
                sections = run("readelf", "--section-headers", "--wide", str(program)).stdout
                self.assertNotIn(".symtab", sections)
                self.assertNotIn(".debug_info", sections)
                dynamic = run("readelf", "--dynamic", "--file-header", "--program-headers", str(program)).stdout
                self.assertIn("DYN (Position-Independent Executable file)", dynamic)  # PIE
                self.assertIn("GNU_RELRO", dynamic)
                self.assertIn("BIND_NOW", dynamic)
                symbols = run("readelf", "--dyn-syms", "--wide", str(program)).stdout
                self.assertIn("__stack_chk_fail", symbols)  # stack protector
                self.assertIn("__snprintf_chk", symbols)  # fortify
                data = program.read_bytes()
                for path in (ROOT, BUILD):
                    self.assertNotIn(str(path).encode(), data)

    def test_manual_pages_are_gzipped_without_name_or_time_and_lint_clean(self):
        for name in ("vkt-scan.1", "vkt-lib.1"):
            with self.subTest(name):
                packed = (UNPACKED / "usr/share/man/man1" / f"{name}.gz").read_bytes()
                # gzip header: no FNAME flag, MTIME 0, the best compression.
                self.assertEqual((packed[3] & 0x08, packed[4:8], packed[8]), (0, b"\0\0\0\0", 2))
                self.assertEqual(gzip.decompress(packed), (ROOT / "docs/man" / name).read_bytes())
                lint = run("mandoc", "-T", "lint", str(ROOT / "docs/man" / name))
                self.assertEqual((lint.returncode, lint.stdout, lint.stderr), (0, "", ""))

    def test_library_tool_tells_its_version_and_the_fields_its_page_documents(self):
        tool = str(UNPACKED / "usr/bin/vkt-lib")
        self.assertEqual(run(tool, "--version").stdout, "vkt-lib 1.2\n")
        shown = run(tool, "--help")
        self.assertEqual(shown.returncode, 0)
        page = (ROOT / "docs/man/vkt-lib.1").read_text()
        format_section = page[page.index(".SH SOURCE FORMAT"):page.index(".SH EXIT STATUS")]
        fields = [line.split()[1] for line, tag in zip(format_section.splitlines()[1:], format_section.splitlines())
                  if tag == ".TP"]
        self.assertEqual(fields, ["name", "process", "signature", "read", "offset"])
        self.assertEqual([f for f in fields if f"\n  {f} " not in shown.stdout], [])
        wrong = run(tool, "--helpme")
        self.assertEqual((wrong.returncode, wrong.stdout), (2, ""))

    def test_service_files_are_the_examples_and_the_readme_shows_the_unit(self):
        examples = ROOT / "docs/examples"
        unit = (examples / "vkt-watch.service").read_text()
        self.assertEqual((UNPACKED / "lib/systemd/system/vkt-watch.service").read_text(), unit)
        self.assertEqual((UNPACKED / "etc/logrotate.d/vekturon").read_text(), (examples / "logrotate").read_text())
        readme = (ROOT / "README.md").read_text()
        body = unit[unit.index("[Unit]"):]
        self.assertIn(f"```ini\n{body}```\n", readme)
        stanza = (examples / "logrotate").read_text()
        self.assertIn(f"```text\n{stanza[stanza.index('/var/log/'):]}```\n", readme)
        self.assertIn("ExecStart=/usr/bin/vkt-scan ", unit)

    def test_unpacked_program_finds_the_packaged_library_by_itself(self):
        program = UNPACKED / "usr/bin/vkt-scan"
        library = UNPACKED / "usr/share/vekturon/VKT.dat"
        version = run(str(program), "--version", cwd="/")
        self.assertEqual((version.returncode, version.stdout), (0, f"vkt-scan 1.2\nlibrary: {library}\n"))
        tree = WORK / "scan-tree"
        tree.mkdir(exist_ok=True)
        (tree / "test.exe").write_bytes(TEST_FILE)
        scan = run(str(program), "--no-summary", str(tree), cwd="/")
        self.assertEqual((scan.returncode, scan.stdout, scan.stderr),
                         (1, f"{tree}/test.exe: Anti-malware test file FOUND\n", ""))
        # Without a library in either place the error names both, and a
        # VKT.dat in the current folder is never taken for it.
        alone = WORK / "alone" / "usr" / "bin"
        alone.mkdir(parents=True, exist_ok=True)
        shutil.copy2(program, alone / "vkt-scan")
        shutil.copyfile(library, tree / "VKT.dat")
        missing = run(str(alone / "vkt-scan"), "test.exe", cwd=str(tree))
        self.assertEqual((missing.returncode, missing.stdout), (2, ""))
        self.assertEqual(missing.stderr,
                         f"vkt-scan: no library: VKT.dat is neither in {alone}/ nor in "
                         f"{alone.parent}/share/vekturon/; name one with --library FILE\n")

    def test_library_beside_the_program_comes_first_and_links_lead_to_the_real_place(self):
        program = UNPACKED / "usr/bin/vkt-scan"
        installed = UNPACKED / "usr/share/vekturon/VKT.dat"
        beside = WORK / "beside"
        shutil.rmtree(beside, ignore_errors=True)
        (beside / "bin").mkdir(parents=True)
        shutil.copy2(program, beside / "bin/vkt-scan")
        shutil.copyfile(installed, beside / "bin/VKT.dat")
        # A program in bin/ with share/vekturon/ beside bin/ as well.
        (beside / "share/vekturon").mkdir(parents=True)
        shutil.copyfile(installed, beside / "share/vekturon/VKT.dat")
        (beside / "links").mkdir()
        (beside / "links/vkt-scan").symlink_to(program)
        for start, library in ((beside / "bin/vkt-scan", beside / "bin/VKT.dat"),
                               (beside / "links/vkt-scan", installed)):
            with self.subTest(start):
                version = run(str(start), "--version", cwd="/")
                self.assertEqual(version.stdout, f"vkt-scan 1.2\nlibrary: {library}\n")

    def test_without_proc_the_current_folder_is_no_stand_in(self):
        if os.geteuid() != 0 or shutil.which("unshare") is None:
            self.skipTest("needs root and unshare to hide /proc in a mount namespace of its own")
        program = UNPACKED / "usr/bin/vkt-scan"
        hidden = run("unshare", "--mount", "sh", "-c", 'mount -t tmpfs none /proc && exec "$0" "$@"',
                     str(program), "test.exe", cwd=str(UNPACKED / "usr/share/vekturon"))
        if "mount" in hidden.stderr:
            self.skipTest(f"cannot mount here: {hidden.stderr}")
        self.assertEqual((hidden.returncode, hidden.stdout, hidden.stderr),
                         (2, "", "vkt-scan: no library: the program's own folder cannot be found "
                                 "(/proc/self/exe cannot be read); name one with --library FILE\n"))

if __name__ == "__main__":
    unittest.main()
