#!/usr/bin/env python3
"""Sets the creation time in every name record ($FILE_NAME) of one file of an NTFS image to
now, leaving its standard information as it is: what a tool that sets a file's times back
leaves behind, and which ntfs-3g cannot make because it sets both.

    mend-name-time.py IMAGE PATH-IN-IMAGE

The record is found by its bytes as icat gives them; a byte that lies where a sector's
update sequence number stands is written into the record's fixup array instead, as NTFS
keeps it."""
import struct, subprocess, sys, time

image, path = sys.argv[1:]
entry = int(subprocess.check_output(["ifind", "-n", path, image]).split()[0])
table = subprocess.check_output(["icat", image, "0"])
record = table[entry * 1024:(entry + 1) * 1024]
with open(image, "r+b") as f:
    disk = f.read()
    at = disk.find(record)
    assert at >= 0 and disk.find(record, at + 1) < 0, "the record is not in the image once"
    fixups = struct.unpack_from("<H", record, 4)[0]
    now = struct.pack("<Q", int((time.time() + 11644473600) * 10**7))
    mended = bytearray(record)

    def put(offset, data):
        for i, byte in enumerate(data):
            p = offset + i
            if p % 512 >= 510:
                mended[fixups + 2 * (p // 512 + 1) + p % 512 - 510] = byte
            else:
                mended[p] = byte

    attribute = struct.unpack_from("<H", record, 0x14)[0]
    found = 0
    while attribute + 8 <= len(record):
        kind, length = struct.unpack_from("<II", record, attribute)
        if kind == 0xFFFFFFFF or length == 0:
            break
        if kind == 0x30:
            content = struct.unpack_from("<H", record, attribute + 0x14)[0]
            put(attribute + content + 8, now)
            found += 1
        attribute += length
    assert found, "no name record"
    f.seek(at)
    f.write(mended)
