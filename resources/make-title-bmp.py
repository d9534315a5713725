#!/usr/bin/env python3
"""Draws title.bmp, the start dialog's title bitmap (TITLE_BMP): 261 x 49
pixels, 24 bits, a blue gradient with a package symbol and the word "Setup"
in a pixel font. Run it from this folder to make the file again."""
import struct

W, H = 261, 49
FONT = {  # 5 x 7 glyphs, one string per row
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'e': ["00000", "00000", "01110", "10001", "11111", "10000", "01110"],
    't': ["01000", "01000", "11100", "01000", "01000", "01001", "00110"],
    'u': ["00000", "00000", "10001", "10001", "10001", "10011", "01101"],
    'p': ["00000", "00000", "11110", "10001", "11110", "10000", "10000"],
}

def background(x, y):
    t = x / (W - 1)
    return (int(20 + 30 * t), int(60 + 80 * t), int(140 + 100 * t))  # r, g, b

pixels = [[background(x, y) for x in range(W)] for y in range(H)]

def fill(x0, y0, x1, y1, colour):
    for y in range(max(0, y0), min(H, y1)):
        for x in range(max(0, x0), min(W, x1)):
            pixels[y][x] = colour

# The package: a box with a lid and a band.
fill(12, 14, 42, 40, (222, 170, 90))
fill(10, 10, 44, 16, (240, 196, 120))
fill(25, 10, 29, 40, (170, 60, 50))
fill(12, 39, 42, 40, (120, 80, 40))

# "Setup", each font pixel drawn as 4 x 4.
scale, x = 4, 56
for ch in "Setup":
    glyph = FONT[ch]
    for row, bits in enumerate(glyph):
        for col, bit in enumerate(bits):
            if bit == '1':
                px, py = x + col * scale, 11 + row * scale
                fill(px + 1, py + 1, px + scale + 1, py + scale + 1, (10, 30, 70))  # shadow
                fill(px, py, px + scale, py + scale, (255, 255, 255))
    x += 6 * scale

row_bytes = (W * 3 + 3) & ~3
data = bytearray()
for y in range(H - 1, -1, -1):  # bottom-up rows
    row = bytearray()
    for r, g, b in pixels[y]:
        row += bytes((b, g, r))
    row += b'\0' * (row_bytes - len(row))
    data += row
header = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(data), 0, 0, 14 + 40)
info = struct.pack('<IiiHHIIiiII', 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
with open('title.bmp', 'wb') as f:
    f.write(header + info + data)
