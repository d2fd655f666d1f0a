#!/usr/bin/python3
"""Writes panel/artwork_data.cpp: the three artwork lists the player carries,
in the order the data cursor reads them.

Usage: gen_artwork.py [UNIFONT_HEX] > panel/artwork_data.cpp

1. The larger picture, a planar bitmap of 236 x 22 pixels of value 0 or 1:
   the credit line, set in GNU Unifont's 8x16 glyphs with the name in bold.
   The list holds 1,242 of the bitmap's 1,322 words and the panel start-up
   loads only the first 1,233, so the bottom row never reaches the screen;
   the picture keeps its text clear of the rows that are cut (the run stops
   if a lit pixel would be lost).
2. The smaller picture, a planar bitmap of 47 x 16 pixels of value 0 or 14:
   the name in bold letters, padded with zero words to the list's 202 values
   (the bitmap itself takes 194).
3. The 128 row words of the eight 16x16 caption glyphs, bit 15 the leftmost
   pixel: the Chinese words for exit, play, stop and please read, in
   simplified characters, from GNU Unifont's 16x16 glyphs.
"""
import sys

# Unifont's .hex file, read as the 8x16 font's generator reads it.
from gen_font8x16 import load

PICTURE_WIDTH, PICTURE_HEIGHT = 236, 22
PICTURE_LIST_LENGTH = 1242
PICTURE_LOADED = 1233
SMALL_WIDTH, SMALL_HEIGHT = 47, 16
SMALL_LIST_LENGTH = 202

# Exit, play, stop, please read.
CAPTION = "退出播放停止请读"

NAME = "KESP"
CREDIT_REST = " \u00b7 CD Audio Player \u00b7 GPL"


def glyph_rows(glyphs, ch, width):
    """The glyph of `ch` as 16 lists of pixels (0 or 1), `width` wide."""
    bits = glyphs.get(ord(ch))
    if bits is None or len(bits) != width * 16 // 4:
        raise SystemExit("unifont has no %dx16 glyph for U+%04X" % (width, ord(ch)))
    digits = width // 4
    rows = []
    for r in range(16):
        word = int(bits[r * digits:(r + 1) * digits], 16)
        rows.append([(word >> (width - 1 - x)) & 1 for x in range(width)])
    return rows


def text_rows(glyphs, text, bold=False):
    """`text` in 8x16 cells as 16 rows of pixels; bold doubles every stroke
    one pixel to the right, which widens the line by one pixel."""
    rows = [[] for _ in range(16)]
    for ch in text:
        for r, row in enumerate(glyph_rows(glyphs, ch, 8)):
            rows[r].extend(row)
    if bold:
        rows = [[(row[x] if x < len(row) else 0) | (row[x - 1] if x > 0 else 0)
                 for x in range(len(row) + 1)] for row in rows]
    return rows


def planar_bitmap(width, height, pixels):
    """The planar bitmap of `pixels` (rows of colour numbers) as 16-bit words:
    width, height, then per row the four plane rows, bit 7 the leftmost pixel."""
    data = bytearray()
    data += width.to_bytes(2, "little") + height.to_bytes(2, "little")
    row_bytes = (width + 7) // 8
    for y in range(height):
        for plane in range(4):
            for b in range(row_bytes):
                byte = 0
                for bit in range(8):
                    x = b * 8 + bit
                    if x < width and (pixels[y][x] >> plane) & 1:
                        byte |= 0x80 >> bit
                data.append(byte)
    return [int.from_bytes(data[i:i + 2], "little", signed=True) for i in range(0, len(data), 2)]


def paste(canvas, rows, left, top, value):
    for r, row in enumerate(rows):
        for x, p in enumerate(row):
            if p:
                canvas[top + r][left + x] = value


def picture(glyphs):
    name = text_rows(glyphs, NAME, bold=True)
    rest = text_rows(glyphs, CREDIT_REST)
    width = len(name[0]) + len(rest[0])
    if width > PICTURE_WIDTH:
        raise SystemExit("the credit line is %d pixels wide, the picture %d" % (width, PICTURE_WIDTH))
    canvas = [[0] * PICTURE_WIDTH for _ in range(PICTURE_HEIGHT)]
    left, top = (PICTURE_WIDTH - width) // 2, 3
    paste(canvas, name, left, top, 1)
    paste(canvas, rest, left + len(name[0]), top, 1)
    words = planar_bitmap(PICTURE_WIDTH, PICTURE_HEIGHT, canvas)
    if any(words[PICTURE_LOADED:]):
        raise SystemExit("the picture has lit pixels in the words the panel does not load")
    return words[:PICTURE_LIST_LENGTH]


def small_picture(glyphs):
    # One more blank column between the bold letters reads better at this size.
    letters = [text_rows(glyphs, ch, bold=True) for ch in NAME]
    width = sum(len(l[0]) for l in letters) + len(letters) - 1
    if width > SMALL_WIDTH:
        raise SystemExit("the small picture's name is %d pixels wide" % width)
    canvas = [[0] * SMALL_WIDTH for _ in range(SMALL_HEIGHT)]
    left = (SMALL_WIDTH - width) // 2
    for l in letters:
        paste(canvas, l, left, 0, 14)
        left += len(l[0]) + 1
    words = planar_bitmap(SMALL_WIDTH, SMALL_HEIGHT, canvas)
    return words + [0] * (SMALL_LIST_LENGTH - len(words))


def caption_words(glyphs):
    words = []
    for ch in CAPTION:
        for row in glyph_rows(glyphs, ch, 16):
            word = 0
            for p in row:
                word = (word << 1) | p
            words.append(word - 0x10000 if word >= 0x8000 else word)
    return words


def write_list(out, name, words, comment):
    out.write("// %s\n" % comment)
    out.write("const std::array<int16_t, %d> %s = {\n" % (len(words), name))
    for i in range(0, len(words), 12):
        out.write("    " + ", ".join("%d" % w for w in words[i:i + 12]) + ",\n")
    out.write("};\n\n")


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unifont/unifont.hex"
    glyphs = load(path)
    out = sys.stdout
    out.write("// Generated by tools/gen_artwork.py from GNU Unifont (unifont.hex); do not edit.\n")
    out.write("//\n")
    out.write("// The letters of both pictures and the caption glyphs are those of GNU Unifont,\n")
    out.write("// Copyright (C) 1998-2019 Roman Czyborra, Paul Hardy, Qianqian Fang, Andrew\n")
    out.write("// Miller, Johnnie Weaver, David Corbett, Luis Alejandro Gonzalez Miranda and\n")
    out.write("// others, distributed under the GNU General Public License version 2 or (at\n")
    out.write("// your option) any later version; see panel/FONT-LICENSE.\n")
    out.write("#include \"panel/artwork_data.h\"\n\nnamespace kesp {\n\n")
    write_list(out, "kPictureImageList", picture(glyphs),
               "\"%s%s\", 236 x 22 pixels of value 1: the bitmap's first 1,242 words."
               % (NAME, CREDIT_REST.replace("\u00b7", "-")))
    write_list(out, "kSmallImageList", small_picture(glyphs),
               "\"%s\" in bold, 47 x 16 pixels of value 14, and zero words to the list's end."
               % NAME)
    write_list(out, "kGlyphRowList", caption_words(glyphs),
               "The caption glyphs, 16 row words each: exit, play, stop, please read (simplified).")
    out.write("}  // namespace kesp\n")


if __name__ == "__main__":
    main()
