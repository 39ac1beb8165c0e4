"""VKT.dat images made in a test: one 384-byte record, numbers
little-endian, texts NUL-ended in fixed slots (entries numbered from 1)."""
import struct

RECORD_SIZE = 384


def make_library(entries, count=None):
    """`entries`: up to three (name, process_name, signature, read_length, file_offset);
    `count` overrides the stored EntryCount. Texts are str (cp1252) or bytes."""
    record = bytearray(RECORD_SIZE)
    struct.pack_into("<h", record, 76, len(entries) if count is None else count)

    def put_text(offset, width, text):
        data = text.encode("cp1252") if isinstance(text, str) else bytes(text)
        if len(data) >= width:
            raise ValueError(f"{text!r} does not fit a slot of {width} bytes")
        record[offset:offset + len(data)] = data

    for i, (name, process, signature, read_length, file_offset) in enumerate(entries, start=1):
        put_text(78 + 25 * i, 25, name)
        put_text(238 + 15 * i, 15, process)
        put_text(298 + 15 * i, 15, signature)
        struct.pack_into("<h", record, 358 + 2 * i, read_length)
        struct.pack_into("<I", record, 368 + 4 * i, file_offset)
    return bytes(record)
