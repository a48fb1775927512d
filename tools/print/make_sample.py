#!/usr/bin/env python3
"""Writes the sample picture k3820-print is shown with: a 240 x 160 PNG of
colour gradients, a grey ramp and black bars (python3 standard library only).
Usage: make_sample.py [OUT.png]   (default: sample.png next to this script)"""
import os
import struct
import sys
import zlib

W, H = 240, 160


def pixel(x, y):
    if y < 100:  # hue sweep left to right, fading to white at the top
        t = x / (W - 1)
        r = max(0.0, min(1.0, abs(t * 6 - 3) - 1))
        g = max(0.0, min(1.0, 2 - abs(t * 6 - 2)))
        b = max(0.0, min(1.0, 2 - abs(t * 6 - 4)))
        k = y / 99
        return tuple(int(255 * (1 - k + k * c)) for c in (r, g, b))
    if y < 130:  # grey ramp
        v = int(255 * x / (W - 1))
        return (v, v, v)
    return (0, 0, 0) if (x // 8) % 2 == 0 else (255, 255, 255)  # bars


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample.png")
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(W)) for y in range(H))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
