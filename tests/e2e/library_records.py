"""Records of macro.bin and gun.bin for the end-to-end scripts' fixtures, written before the
program starts: a folder is a record with only its folder name and the folder type set."""

import os
import struct


def name(s):
    b = s.encode("utf-16-le")
    return b + bytes(100 - len(b))


def macro(folder, item=None, count=0):
    r = bytearray(3416)
    r[0:100] = name(folder)
    if item is None:
        struct.pack_into("<I", r, 212, 1)
    else:
        r[100:200] = name(item)
        struct.pack_into("<HHH", r, 200, 1, 0, count)
    return bytes(r)


def gun(folder, item=None, count=30, loop=0, bullets=(), delay=10):
    """`count` bullets, the first ones moving by `bullets` (x, y), the rest still; each waits `delay`."""
    r = bytearray(576)
    r[0:100] = name(folder)
    if item is None:
        struct.pack_into("<I", r, 208, 1)
        return bytes(r)
    r[100:200] = name(item)
    r[200], r[202] = count, loop
    for j in range(count):
        x, y = bullets[j] if j < len(bullets) else (0, 0)
        struct.pack_into("<iiHH", r, 216 + 12 * j, x, y, 0, delay)
    return bytes(r)


def write(data, macros, guns):
    os.makedirs(data, exist_ok=True)
    with open(os.path.join(data, "macro.bin"), "wb") as f:
        f.write(b"".join(macros))
    with open(os.path.join(data, "gun.bin"), "wb") as f:
        f.write(b"".join(guns))
