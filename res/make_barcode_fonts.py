#!/usr/bin/env python3
"""Builds the four Code 39 barcode fonts the print templates use.

usage: make_barcode_fonts.py OUTPUT_FOLDER

Each glyph is the character's Code 39 pattern of five bars and four spaces
(three of the nine wide) followed by a narrow gap, so that a text of glyphs is
a scannable symbol. The faces with "Hr" in their name carry the character in
human-readable form under its bars, drawn on a 5 x 7 dot grid.
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

# bar, space, bar, space, ... : n narrow, w wide
PATTERNS = {
    "0": "nnnwwnwnn", "1": "wnnwnnnnw", "2": "nnwwnnnnw", "3": "wnwwnnnnn", "4": "nnnwwnnnw",
    "5": "wnnwwnnnn", "6": "nnwwwnnnn", "7": "nnnwnnwnw", "8": "wnnwnnwnn", "9": "nnwwnnwnn",
    "A": "wnnnnwnnw", "B": "nnwnnwnnw", "C": "wnwnnwnnn", "D": "nnnnwwnnw", "E": "wnnnwwnnn",
    "F": "nnwnwwnnn", "G": "nnnnnwwnw", "H": "wnnnnwwnn", "I": "nnwnnwwnn", "J": "nnnnwwwnn",
    "K": "wnnnnnnww", "L": "nnwnnnnww", "M": "wnwnnnnwn", "N": "nnnnwnnww", "O": "wnnnwnnwn",
    "P": "nnwnwnnwn", "Q": "nnnnnnwww", "R": "wnnnnnwwn", "S": "nnwnnnwwn", "T": "nnnnwnwwn",
    "U": "wwnnnnnnw", "V": "nwwnnnnnw", "W": "wwwnnnnnn", "X": "nwnnwnnnw", "Y": "wwnnwnnnn",
    "Z": "nwwnwnnnn", "-": "nwnnnnwnw", ".": "wwnnnnwnn", " ": "nwwnnnwnn", "$": "nwnwnwnnn",
    "/": "nwnwnnnwn", "+": "nwnnnwnwn", "%": "nnnwnwnwn", "*": "nwnnwnwnn",
}

# 5 x 7 dots, top row first
DOTS = {
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11100", "10010", "10001", "10001", "10001", "10010", "11100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "J": ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "10001", "11001", "10101", "10011", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
    " ": ["00000"] * 7,
    "$": ["00100", "01111", "10100", "01110", "00101", "11110", "00100"],
    "/": ["00000", "00001", "00010", "00100", "01000", "10000", "00000"],
    "+": ["00000", "00100", "00100", "11111", "00100", "00100", "00000"],
    "%": ["11000", "11001", "00010", "00100", "01000", "10011", "00011"],
    "*": ["00000", "00100", "10101", "01110", "10101", "00100", "00000"],
}

NARROW = 50
WIDE = 150
ADVANCE = 6 * NARROW + 3 * WIDE + NARROW  # nine elements and the gap between characters

# file name, face name, bar bottom, bar top, human-readable text under the bars
FACES = [
    ("Code39.ttf", "3 of 9 Barcode", -200, 800, False),
    ("C39HrP24DhTt.ttf", "C39HrP24DhTt", 0, 700, True),
    ("C39HrP48DhTt.ttf", "C39HrP48DhTt", 0, 1400, True),
    ("C39P24DmTt.ttf", "C39P24DmTt", 0, 700, False),
]

GLYPH_NAMES = {ch: "c39_%02x" % ord(ch) for ch in PATTERNS}


def rect(pen, x0, y0, x1, y1):
    # clockwise outline: TrueType fills the inside of clockwise contours
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def draw(ch, bottom, top, readable):
    pen = TTGlyphPen(None)
    x = 0
    for i, element in enumerate(PATTERNS[ch]):
        width = WIDE if element == "w" else NARROW
        if i % 2 == 0:
            rect(pen, x, bottom, x + width, top)
        x += width
    if readable:
        dot = 40
        left = (ADVANCE - 5 * dot) // 2
        base = bottom - 40 - 7 * dot
        for row, bits in enumerate(DOTS[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    y = base + (6 - row) * dot
                    rect(pen, left + col * dot, y, left + (col + 1) * dot, y + dot)
    return pen.glyph()


def build(path, face, bottom, top, readable):
    order = [".notdef"] + [GLYPH_NAMES[ch] for ch in PATTERNS]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    cmap = {ord(ch): GLYPH_NAMES[ch] for ch in PATTERNS}
    # lower-case letters give the same symbol as their capitals
    cmap.update({ord(ch.lower()): GLYPH_NAMES[ch] for ch in PATTERNS if ch.isalpha()})
    fb.setupCharacterMap(cmap)
    glyphs = {".notdef": TTGlyphPen(None).glyph()}
    for ch in PATTERNS:
        glyphs[GLYPH_NAMES[ch]] = draw(ch, bottom, top, readable)
    fb.setupGlyf(glyphs)
    metrics = {name: (ADVANCE, 0) for name in order}
    metrics[".notdef"] = (ADVANCE, 0)
    fb.setupHorizontalMetrics(metrics)
    descent = min(bottom, (bottom - 40 - 7 * 40) if readable else bottom) - 20
    ascent = top + 20
    fb.setupHorizontalHeader(ascent=ascent, descent=descent)
    fb.setupNameTable({"familyName": face, "styleName": "Regular", "uniqueFontIdentifier": face + " Regular",
                       "fullName": face, "psName": face.replace(" ", ""), "version": "Version 1.0"})
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=descent, usWinAscent=ascent, usWinDescent=-descent,
                sxHeight=top, sCapHeight=top)
    fb.setupPost()
    fb.save(path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for file_name, face, bottom, top, readable in FACES:
        build(os.path.join(out, file_name), face, bottom, top, readable)


if __name__ == "__main__":
    main()
