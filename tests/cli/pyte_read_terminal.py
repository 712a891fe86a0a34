#!/usr/bin/python3
"""Feeds a terminal drawing (UTF-8 with SGR colours) to the pyte terminal emulator and prints what
the screen shows.

Usage: pyte_read_terminal.py FILE COLUMNS LINES

One line per screen row, each cell as four fields separated by blanks: the CP437 code of its
character (Python's own cp437 codec; "U+XXXX" for a character the codec does not map), its
foreground and background as pyte keeps them (a colour name or six hex digits), and 1 when it is
bold (pyte's mark of the bright aixterm colours), else 0. A terminal's tty turns each line feed
into CR LF; the screen's new-line mode does the same here.
"""
import sys

import pyte


def main():
    path, columns, lines = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    screen = pyte.Screen(columns, lines)
    screen.set_mode(pyte.modes.LNM)
    stream = pyte.Stream(screen)
    with open(path, "rb") as f:
        stream.feed(f.read().decode("utf-8"))
    for y in range(lines):
        row = screen.buffer[y]
        cells = []
        for x in range(columns):
            cell = row[x]
            try:
                code = str(cell.data.encode("cp437")[0])
            except UnicodeEncodeError:
                code = "U+%04X" % ord(cell.data)
            cells.append("%s %s %s %d" % (code, cell.fg, cell.bg, 1 if cell.bold else 0))
        print(" ".join(cells))


if __name__ == "__main__":
    main()
