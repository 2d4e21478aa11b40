#!/usr/bin/env python3
"""Writes the seed corpus of the picture loader: one small picture of every format it reads and
the hostile files it must refuse before decoding. Run from this folder: python3 make_corpus.py
(the small JPEG is made with ImageMagick's convert when it is installed)."""
import os
import shutil
import struct
import subprocess
import zlib

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

def png(w, h):
    rows = b"".join(b"\0" + bytes((x * 40 + y * 20) & 0xFF for x in range(w * 4)) for y in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))

def bmp(w, h, payload=None):
    row = (w * 3 + 3) // 4 * 4
    data = payload if payload is not None else bytes((i * 7) & 0xFF for i in range(row * h))
    return (b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54) +
            struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0) + data)

def tga(kind, w, h, bits, payload):
    return struct.pack("<BBBHHBHHHHBB", 0, 0, kind, 0, 0, 0, 0, 0, w, h, bits, 0x28) + payload

SVG = (b'<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8">'
       b'<rect width="8" height="8" fill="red"/></svg>')

seeds = {
    "small.png": png(4, 3),
    "small.bmp": bmp(5, 2),
    "small.tga": tga(2, 3, 2, 32, bytes(range(24))),
    "small_rle.tga": tga(10, 4, 1, 24, b"\x83\x10\x20\x30"),
    # A frame header with no zero byte, then SVG text: must go to the JPEG decoder and fail there.
    "svg_behind_jpeg.jpg": b"\xFF\xD8\xFF\xC0\x01\x11\x08\x01\x01\x01\x01\x03" + SVG,
    "svg_after_soi.jpg": b"\xFF\xD8\xFF" + SVG,
    "plain.svg": SVG,
    # A text chunk first whose bytes read as 8 x 8 where the header's size would be; the real
    # header chunk then claims 200000 x 200000.
    "chunk_before_ihdr.png": (b"\x89PNG\r\n\x1a\n" + chunk(b"tEXt", struct.pack(">II", 8, 8) + b"a\0b\0\0") +
                              chunk(b"IHDR", struct.pack(">IIBBBBB", 200000, 200000, 8, 6, 0, 0, 0)) +
                              chunk(b"IEND", b"")),
    "lying_size.tga": tga(2, 8192, 8192, 32, b"\x11" * 100),
    "lying_size_rle.tga": tga(10, 8192, 8192, 32, b"\x11" * 100),
    "lying_size.bmp": bmp(8192, 8192, b"\0" * 100),
}
for name, data in seeds.items():
    with open(os.path.join("corpus", name), "wb") as f:
        f.write(data)

if shutil.which("convert"):
    subprocess.run(["convert", "-size", "6x4", "gradient:red-blue", "-quality", "80",
                    os.path.join("corpus", "small.jpg")], check=True)
