#!/usr/bin/env python3
"""Checks the data files of the program folder as the build made them.

check-data.py DATA_DIR VKT_LIB WORK_DIR
"""
import os
import struct
import subprocess
import sys

data, vkt_lib, work = sys.argv[1:4]
failures = []


def expect(what, got, wanted):
    if got != wanted:
        failures.append(f"{what}: got {got!r}, wanted {wanted!r}")


def read(name):
    with open(os.path.join(data, name), "rb") as f:
        return f.read()


# VKT.dat: one record, built from library.txt, and read back by the program's loader.
library = read("VKT.dat")
expect("VKT.dat size", len(library), 384)
expect("VKT.dat holds no CR or EOF byte", b"\r" in library or b"\x1a" in library, False)
listed = subprocess.run([vkt_lib, "list", os.path.join(data, "VKT.dat")], capture_output=True, text=True)
expect("vkt-lib list", (listed.returncode, listed.stdout),
       (0, "# VKT.dat: 1 entry\n\n"
           "name      = Anti-malware test file\n"
           "process   = vkt-test.exe\n"
           "signature = X5O!P%@A\n"
           "read      = 8\n"
           "offset    = 0\n"))

# The standard test file, made here in two halves so that no file of ours
# holds the whole line, and a near miss that must not match.
os.makedirs(work, exist_ok=True)
test_file = os.path.join(work, "testfile.exe")
near_miss = os.path.join(work, "nearmiss.exe")
with open(test_file, "wb") as f:
    f.write(b"X5O!P%@AP[4\\PZX54(P^)7CC)7}$" + b"EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*")
with open(near_miss, "wb") as f:
    f.write(b"X5O!P%@BP[4\\PZX54(P^)7CC)7}$")
try:
    hit = subprocess.run([vkt_lib, "check", os.path.join(data, "VKT.dat"), test_file],
                         capture_output=True, text=True)
    expect("check of the test file", (hit.returncode, hit.stdout),
           (0, 'entry 1 "Anti-malware test file" matches (process vkt-test.exe)\n'))
    miss = subprocess.run([vkt_lib, "check", os.path.join(data, "VKT.dat"), near_miss],
                          capture_output=True, text=True)
    expect("check of a near miss", (miss.returncode, miss.stdout), (1, "no entry matches\n"))
finally:
    os.remove(test_file)
    os.remove(near_miss)

# Process.ini: CR LF lines, one [Process] section, every key once.
ini = read("Process.ini")
expect("Process.ini has only CR LF line ends", ini.replace(b"\r\n", b"").count(b"\n"), 0)
lines = ini.decode("ascii").split("\r\n")
sections = [line for line in lines if line.startswith("[")]
expect("Process.ini sections", sections, ["[Process]"])
keys = [line.split("=", 1)[0].lower() for line in lines if "=" in line]
expect("Process.ini keys given twice", sorted({k for k in keys if keys.count(k) > 1}), [])
for name in ["system", "smss.exe", "csrss.exe", "winlogon.exe", "services.exe", "lsass.exe",
             "svchost.exe", "explorer.exe", "winedevice.exe", "plugplay.exe", "rpcss.exe",
             "start.exe", "conhost.exe", "vkt.exe"]:
    expect(f"Process.ini describes {name}", name in keys, True)

# beep.wav: plain PCM that PlaySound takes, mono, shorter than a second.
wav = read("beep.wav")
expect("beep.wav header", (wav[0:4], wav[8:16], wav[36:40]), (b"RIFF", b"WAVEfmt ", b"data"))
tag, channels, rate, _, align, bits = struct.unpack("<HHIIHH", wav[20:36])
expect("beep.wav format", (tag, channels, bits), (1, 1, 16))
seconds = struct.unpack("<I", wav[40:44])[0] / align / rate
expect("beep.wav is between 0.1 and 1 second", 0.1 < seconds < 1.0, True)

# Help.chm: a compiled help file with every page of the contents.
chm = read("Help.chm")
expect("Help.chm signature", chm[0:4], b"ITSF")
for page in [b"/index.html", b"/test-file.html", b"/library.html", b"/scan-log.html", b"/logo48.png"]:
    expect(f"Help.chm holds {page.decode()}", page in chm, True)

for failure in failures:
    print("FAIL", failure)
print("data files: all checks passed" if not failures else f"data files: {len(failures)} checks failed")
sys.exit(1 if failures else 0)
