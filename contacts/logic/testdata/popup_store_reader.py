#!/usr/bin/env python3
"""Reads a pop-up store's index and data files on its own and prints what they hold, one line each:
index <magic> <version> <count> <deleted> <size>
entry <dn> <dataoffset> <deleted> <read> <noautodelete> <type> <blocklength> <record length at dataoffset>
data <magic> <version> <size>"""
import struct
import sys

index = open(sys.argv[1], "rb").read()
data = open(sys.argv[2], "rb").read()
magic, version, count, deleted = struct.unpack_from("<4siii", index, 0)
print("index", magic.decode(), version, count, deleted, len(index))
pos = 16
for _ in range(count):
    (n,) = struct.unpack_from("<i", index, pos)
    dn = index[pos + 4:pos + 4 + n].decode("utf-16-le")
    pos += 4 + n
    offset, d, r, nad, kind, length = struct.unpack_from("<iBBBBi", index, pos)
    pos += 12 + length
    record = struct.unpack_from("<i", data, offset)[0] if 0 < offset <= len(data) - 4 else -1
    print("entry", dn or "-", offset, d, r, nad, kind, length, record)
dmagic, dversion = struct.unpack_from("<4si", data, 0)
print("data", dmagic.decode(), dversion, len(data))
