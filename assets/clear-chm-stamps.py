"""Clears the two compile-time stamps that chmcmd writes into a CHM file, so
that the same help pages give the same bytes on every build:

    clear-chm-stamps.py Help.chm

They are the stamp of the file header and the #SYSTEM file's record 10, both
outside the compressed section (with "Binary Index=No" the compressed part
holds no time). A file laid out otherwise is refused, not guessed at."""
import struct
import sys

SYSTEM_STAMP_CODE = 10


class ChmError(Exception):
    pass


def read_encint(data, at):
    value = 0
    while True:
        if at >= len(data):
            raise ChmError("directory entry runs past its chunk")
        byte = data[at]
        at += 1
        value = (value << 7) | (byte & 0x7F)
        if not byte & 0x80:
            return value, at


def directory(data):
    """(name, section, offset, length) of every file in the CHM."""
    if data[:4] != b"ITSF" or struct.unpack_from("<I", data, 4)[0] != 3:
        raise ChmError("not a version 3 ITSF file")
    _, _, dir_offset, dir_length = struct.unpack_from("<QQQQ", data, 0x38)
    if data[dir_offset:dir_offset + 4] != b"ITSP":
        raise ChmError("no ITSP directory header")
    header_length, _, chunk_size = struct.unpack_from("<III", data, dir_offset + 8)
    chunks = data[dir_offset + header_length:dir_offset + dir_length]
    for start in range(0, len(chunks) - chunk_size + 1, chunk_size):
        chunk = chunks[start:start + chunk_size]
        if chunk[:4] != b"PMGL":
            continue  # index chunks (PMGI) repeat names only
        end = chunk_size - struct.unpack_from("<I", chunk, 4)[0]
        at = 0x14
        while at < end:
            size, at = read_encint(chunk, at)
            name = chunk[at:at + size].decode("utf-8")
            at += size
            section, at = read_encint(chunk, at)
            offset, at = read_encint(chunk, at)
            length, at = read_encint(chunk, at)
            yield name, section, offset, length


def clear_stamps(data):
    data = bytearray(data)
    entries = {name: (section, offset, length) for name, section, offset, length in directory(data)}
    if "/#SYSTEM" not in entries or entries["/#SYSTEM"][0] != 0:
        raise ChmError("no uncompressed #SYSTEM file")
    _, offset, length = entries["/#SYSTEM"]
    content = struct.unpack_from("<Q", data, 0x58)[0]
    system = content + offset
    struct.pack_into("<I", data, 0x10, 0)
    at, end, cleared = system + 4, system + length, False  # after the version
    while at + 4 <= end:
        code, size = struct.unpack_from("<HH", data, at)
        if code == SYSTEM_STAMP_CODE and size >= 4:
            struct.pack_into("<I", data, at + 4, 0)
            cleared = True
        at += 4 + size
    if not cleared:
        raise ChmError("#SYSTEM has no stamp record")
    return bytes(data)


def main(argv):
    if len(argv) != 2:
        print("usage: clear-chm-stamps.py FILE.chm", file=sys.stderr)
        return 2
    try:
        with open(argv[1], "rb") as f:
            data = f.read()
        cleared = clear_stamps(data)
    except (OSError, ChmError, UnicodeDecodeError, struct.error) as e:
        print(f"clear-chm-stamps: {argv[1]}: {e}", file=sys.stderr)
        return 1
    with open(argv[1], "wb") as f:
        f.write(cleared)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
