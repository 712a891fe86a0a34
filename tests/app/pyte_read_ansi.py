#!/usr/bin/python3
"""Reads an ANSI file with the pyte terminal emulator and prints what the screen shows.

Usage: pyte_read_ansi.py FILE COLUMNS LINES

The file is decoded as CP437 and fed to a COLUMNS x LINES screen. Then one line per screen row,
each cell as three numbers: the CP437 code of its glyph, and the 256-colour palette index of its
foreground and background (-1 for the terminal's default colour).
"""
import sys

import pyte
from pyte import graphics


def main():
    path, columns, lines = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    screen = pyte.Screen(columns, lines)
    stream = pyte.Stream(screen)
    with open(path, "rb") as f:
        stream.feed(f.read().decode("cp437"))
    # pyte keeps colours as hex strings; the lowest index of a colour stands for it.
    index_of = {}
    for i, colour in enumerate(graphics.FG_BG_256):
        index_of.setdefault(colour, i)
    for y in range(lines):
        row = screen.buffer[y]
        cells = []
        for x in range(columns):
            cell = row[x]
            code = cell.data.encode("cp437")[0] if cell.data else 0x20
            cells.append("%d %d %d" % (code, index_of.get(cell.fg, -1), index_of.get(cell.bg, -1)))
        print(" ".join(cells))


if __name__ == "__main__":
    main()
