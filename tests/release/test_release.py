"""The release as people download it: what each zip holds and how, the
checksums beside and inside it, the programs' version fields, and signing
with a throwaway certificate. Runs scripts/release.py on the build folders
named by VKT_WIN64_DIR / VKT_WIN32_DIR and the data of VKT_DATA_DIR."""
import os
import shutil
import subprocess
import sys
import unittest
import zipfile
from pathlib import Path

import pe

ROOT = Path(__file__).resolve().parent.parent.parent
sys.path.insert(0, str(ROOT / "scripts"))
import release  # noqa: E402

DATA = Path(os.environ["VKT_DATA_DIR"])
WORK = Path(os.environ["VKT_RELEASE_WORK"])
BUILDS = [(arch, Path(os.environ[var])) for arch, var in (("win64", "VKT_WIN64_DIR"), ("win32", "VKT_WIN32_DIR"))
          if os.environ.get(var)]
# The build of the Linux programs, for the Debian package (optional).
LINUX = Path(os.environ["VKT_LINUX_DIR"]) if os.environ.get("VKT_LINUX_DIR") else None
DEB = "vekturon_1.2_amd64.deb"
MACHINE = {"win64": "x86_64", "win32": "i686"}
FILES = ["VKT.exe", "vkt-scan.exe", "VKT.dat", "Process.ini", "beep.wav", "Help.chm", "SHA256SUMS"]
COMMON_FIELDS = {
    "Comments": "2003 Build 1.2",
    "CompanyName": "Vekturon",
    "FileVersion": "1.2.0.0",
    "LegalCopyright": "Copyright (C) 2003 Vekturon",
    "ProductName": "Vekturon",
    "ProductVersion": "1.2.0.0",
}
OWN_FIELDS = {
    "VKT.exe": {"FileDescription": "Vekturon hacker and trojan scanner",
                "InternalName": "VKT", "OriginalFilename": "VKT.exe"},
    "vkt-scan.exe": {"FileDescription": "Vekturon command-line scanner",
                     "InternalName": "vkt-scan", "OriginalFilename": "vkt-scan.exe"},
}
BUILT_AT = {"VKT.exe": "src/main", "vkt-scan.exe": "src/cli"}


def make_release(out, env=None):
    shutil.rmtree(out, ignore_errors=True)
    command = [sys.executable, str(ROOT / "scripts/release.py"), "--data", str(DATA), "--out", str(out)]
    for arch, folder in BUILDS:
        command += [f"--{arch}", str(folder)]
    if LINUX:
        command += ["--linux", str(LINUX)]
    return subprocess.run(command, capture_output=True, text=True, env=env)


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("SOURCE_DATE_EPOCH", "VKT_SIGN_CERT", "VKT_SIGN_KEY", "VKT_SIGN_TIMESTAMP")}
    env.update(extra)
    return env


def sha256sum_check(folder):
    run = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=folder, capture_output=True, text=True)
    return run.returncode, run.stdout


def unpack(zip_path, target):
    shutil.rmtree(target, ignore_errors=True)
    with zipfile.ZipFile(zip_path) as archive:
        archive.extractall(target)
    return target / "Vekturon"


class ContentsTest(unittest.TestCase):
    """An unsigned release made as `dist` makes it (times from the commit)."""

    @classmethod
    def setUpClass(cls):
        cls.out = WORK / "contents"
        run = make_release(cls.out, clean_env())
        if run.returncode != 0:
            raise AssertionError(f"release.py failed:\n{run.stdout}{run.stderr}")
        cls.commit_time = int(subprocess.run(["git", "-C", str(ROOT), "log", "-1", "--format=%ct"],
                                             capture_output=True, text=True, check=True).stdout)

    def test_beside_the_zips_only_their_folders_and_checksums(self):
        zips = [release.zip_name(arch) for arch, _ in BUILDS]
        # x86_64 first: the program to offer first; the Linux package after the zips.
        summed = zips + ([DEB] if LINUX else [])
        self.assertEqual(sorted(p.name for p in self.out.iterdir()),
                         sorted(summed + [arch for arch, _ in BUILDS] + ["SHA256SUMS"]))
        self.assertEqual((self.out / "SHA256SUMS").read_text(),
                         "".join(f"{release.sha256(self.out / z)}  {z}\n" for z in summed))
        self.assertEqual(sha256sum_check(self.out), (0, "".join(f"{z}: OK\n" for z in summed)))
        if len(BUILDS) == 2:
            self.assertEqual(zips[0], "Vekturon-2003-Build-1.2-win64.zip")
            self.assertEqual(zips[1], "Vekturon-2003-Build-1.2-win32.zip")

    def test_zip_entries_have_fixed_order_time_and_attributes(self):
        when = release.zip_time(self.commit_time)
        for arch, _ in BUILDS:
            with self.subTest(arch), zipfile.ZipFile(self.out / release.zip_name(arch)) as archive:
                entries = archive.infolist()
                self.assertEqual([e.filename for e in entries], ["Vekturon/"] + [f"Vekturon/{f}" for f in FILES])
                self.assertEqual({(e.date_time, e.create_system, e.extra) for e in entries}, {(when, 3, b"")})
                self.assertEqual(entries[0].external_attr, 0o040755 << 16 | 0x10)
                self.assertEqual({e.external_attr for e in entries[1:]}, {0o100644 << 16 | 0x20})
                self.assertEqual({e.compress_type for e in entries[1:]}, {zipfile.ZIP_DEFLATED})

    def test_unpacked_folder_checks_and_holds_the_built_files(self):
        for arch, build in BUILDS:
            with self.subTest(arch):
                folder = unpack(self.out / release.zip_name(arch), WORK / "contents-unpacked" / arch)
                self.assertEqual(sha256sum_check(folder), (0, "".join(f"{f}: OK\n" for f in FILES[:-1])))
                for name in FILES[:-1]:
                    source = build / BUILT_AT[name] / name if name in BUILT_AT else DATA / name
                    self.assertEqual((folder / name).read_bytes(), source.read_bytes(), name)
                    # The program folder beside the zip holds the same.
                    self.assertEqual((self.out / arch / name).read_bytes(), source.read_bytes(), name)
                self.assertEqual((self.out / arch / "SHA256SUMS").read_bytes(),
                                 (folder / "SHA256SUMS").read_bytes())

    def test_programs_carry_no_time_no_build_path_and_their_version(self):
        paths = {bytes(str(p), "utf-8") for p in [ROOT, DATA] + [b for _, b in BUILDS]}
        for arch, _ in BUILDS:
            for name in ("VKT.exe", "vkt-scan.exe"):
                with self.subTest(arch=arch, program=name):
                    path = self.out / arch / name
                    data = path.read_bytes()
                    self.assertEqual(pe.header(data), (MACHINE[arch], 0))
                    self.assertEqual([p for p in paths if p in data], [])
                    self.assertEqual(pe.version(path), {
                        "fixed file version": "1.2.0.0",
                        "fixed product version": "1.2.0.0",
                        "strings": {"040904E4": {**COMMON_FIELDS, **OWN_FIELDS[name]}},
                    })

    def test_console_scanner_tells_its_version(self):
        if not BUILDS or BUILDS[0][0] != "win64":
            self.skipTest("needs the x86_64 build")
        run = subprocess.run(["bash", str(ROOT / "tests/e2e/run-wine.sh"),
                              str(self.out / "win64" / "vkt-scan.exe"), "--version"],
                             capture_output=True, timeout=240)
        # Then the library a run would use: the VKT.dat beside it, as Wine
        # names it (the drive letter and the path Wine maps may vary).
        lines = run.stdout.split(b"\r\n")
        self.assertEqual((run.returncode, lines[0], lines[2:]), (0, b"vkt-scan 1.2", [b""]), run.stderr)
        self.assertRegex(lines[1].decode(), r"^library: .*\\win64\\VKT\.dat$")


class SigningTest(unittest.TestCase):
    """Signed with a certificate made here; checked against it."""

    def make_certificate(self, folder, name):
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", f"/CN={name}", "-addext", "extendedKeyUsage=codeSigning",
                        "-keyout", str(folder / f"{name}.key"), "-out", str(folder / f"{name}.pem")],
                       capture_output=True, check=True)
        return folder / f"{name}.pem", folder / f"{name}.key"

    def verify(self, program, ca):
        return subprocess.run(["osslsigncode", "verify", "-CAfile", str(ca), "-in", str(program)],
                              capture_output=True, text=True)

    def test_signed_programs_verify_and_the_checksums_cover_them(self):
        keys = WORK / "keys"
        shutil.rmtree(keys, ignore_errors=True)
        keys.mkdir(parents=True)
        cert, key = self.make_certificate(keys, "Vekturon test signer")
        stranger, _ = self.make_certificate(keys, "Someone else")
        out = WORK / "signed"
        run = make_release(out, clean_env(VKT_SIGN_CERT=str(cert), VKT_SIGN_KEY=str(key)))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(sha256sum_check(out)[0], 0)
        for arch, build in BUILDS:
            folder = unpack(out / release.zip_name(arch), WORK / "signed-unpacked" / arch)
            self.assertEqual(sha256sum_check(folder)[0], 0)
            for name in ("VKT.exe", "vkt-scan.exe"):
                with self.subTest(arch=arch, program=name):
                    signed = folder / name
                    self.assertNotEqual(signed.read_bytes(), (build / BUILT_AT[name] / name).read_bytes())
                    checked = self.verify(signed, cert)
                    self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
                    self.assertIn("Signature verification: ok", checked.stdout)
                    self.assertIn("CN=Vekturon test signer", checked.stdout)
                    self.assertNotEqual(self.verify(signed, stranger).returncode, 0)
                    # Signing keeps the version fields.
                    self.assertEqual(pe.version(signed)["strings"]["040904E4"]["FileVersion"], "1.2.0.0")

    def test_half_a_signing_setup_is_refused(self):
        cert = WORK / "no-such.pem"
        for env in ({"VKT_SIGN_CERT": str(cert)}, {"VKT_SIGN_KEY": str(cert)}):
            with self.subTest(env):
                out = WORK / "half-signed"
                run = make_release(out, clean_env(**env))
                self.assertEqual((run.returncode, run.stderr),
                                 (1, "release: signing needs both VKT_SIGN_CERT (certificate) "
                                     "and VKT_SIGN_KEY (private key)\n"))
                self.assertFalse(any(out.glob("*.zip")))


if __name__ == "__main__":
    unittest.main()
