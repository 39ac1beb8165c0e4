"""What a user's Windows shows of a program file: its PE header and the
fields of its version resource (read with wrestool, of icoutils)."""
import struct
import subprocess

MACHINES = {0x8664: "x86_64", 0x14C: "i686"}


def header(data):
    """(machine name, link time stamp) from the file header."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[:2] != b"MZ" or data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    machine, _, stamp = struct.unpack_from("<HHI", data, pe + 4)
    return MACHINES.get(machine, hex(machine)), stamp


def _align(at):
    return (at + 3) & ~3


def _node(data, at):
    """(key, value bytes, children), end of one VS_VERSIONINFO node."""
    length, value_length, text = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = _align(key_end + 2)
    size = value_length * 2 if text else value_length
    value = data[value_at:value_at + size]
    children, child_at = [], _align(value_at + size)
    while child_at < end:
        child, child_end = _node(data, child_at)
        children.append(child)
        child_at = _align(child_end)
    return (key, value, children), end


def version(path):
    """{"FileVersion" fixed: "a.b.c.d", ..., block: {name: text}} of a program."""
    raw = subprocess.run(["wrestool", "-x", "--raw", "-t", "16", str(path)],
                         capture_output=True, check=True).stdout
    (key, fixed, children), _ = _node(raw, 0)
    if key != "VS_VERSION_INFO" or struct.unpack_from("<I", fixed, 0)[0] != 0xFEEF04BD:
        raise ValueError(f"{path}: no version resource")
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", fixed, 8)
    dotted = lambda ms, ls: f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    strings = {}
    for name, _, blocks in children:
        if name == "StringFileInfo":
            for block, _, values in blocks:
                strings[block] = {k: v.decode("utf-16-le").rstrip("\0") for k, v, _ in values}
    return {"fixed file version": dotted(file_ms, file_ls),
            "fixed product version": dotted(product_ms, product_ls),
            "strings": strings}
