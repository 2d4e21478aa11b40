#!/usr/bin/env python3
"""Writes the seed corpus of the DDS reader: one small file of every kind it reads, and a few
damaged ones. Run from this folder: python3 make_corpus.py"""
import os
import struct

def header(w, h, pf_flags, fourcc=b"\0\0\0\0", bits=0, masks=(0, 0, 0, 0), size=124):
    pf = struct.pack("<II4sI4I", 32, pf_flags, fourcc, bits, *masks)
    body = struct.pack("<7I", size, 0x1007, h, w, 0, 0, 1) + b"\0" * 44 + pf + struct.pack("<5I", 0x1000, 0, 0, 0, 0)
    return b"DDS " + body

def pixels(w, h, bpp):
    return bytes((i * 37 + 11) & 0xFF for i in range(w * h * bpp))

seeds = {
    "a8r8g8b8.dds": header(4, 4, 0x41, bits=32, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)) + pixels(4, 4, 4),
    "x8r8g8b8.dds": header(3, 2, 0x40, bits=32, masks=(0xFF0000, 0xFF00, 0xFF, 0)) + pixels(3, 2, 4),
    "r8g8b8.dds": header(5, 3, 0x40, bits=24, masks=(0xFF0000, 0xFF00, 0xFF, 0)) + pixels(5, 3, 3),
    "r5g6b5.dds": header(4, 2, 0x40, bits=16, masks=(0xF800, 0x7E0, 0x1F, 0)) + pixels(4, 2, 2),
    "a4r4g4b4.dds": header(2, 2, 0x41, bits=16, masks=(0xF00, 0xF0, 0xF, 0xF000)) + pixels(2, 2, 2),
    "luminance.dds": header(2, 2, 0x20000, bits=16, masks=(0xFFFF, 0, 0, 0)) + pixels(2, 2, 2),
    "dxt1.dds": header(8, 8, 0x4, b"DXT1") + pixels(4, 1, 8),
    "dxt3.dds": header(8, 4, 0x4, b"DXT3") + pixels(2, 1, 16),
    "dxt5.dds": header(5, 5, 0x4, b"DXT5") + pixels(4, 1, 16),
    "truncated.dds": header(4, 4, 0x41, bits=32)[:60],
    "lying_size.dds": header(70000, 70000, 0x4, b"DXT1") + pixels(1, 1, 8),
    "short_dxt5.dds": header(16, 16, 0x4, b"DXT5") + pixels(3, 1, 16),
    "wrong_header_size.dds": header(4, 4, 0x41, bits=32, size=100) + pixels(4, 4, 4),
    "dx10.dds": header(4, 4, 0x4, b"DX10") + pixels(4, 4, 4),
}

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
