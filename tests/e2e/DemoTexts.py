#!/usr/bin/env python3
"""The demo title's script texts against what the game can draw.

    DemoTexts.py DEMO_DIR

Script texts may hold emotion marks ("（照）" and the others of the text
macros); each becomes a picture-glyph code that only the game's fonts can
give a picture. This game's fonts give one to the long dash "――" alone
(the game director's style set-up registers "parts/gaiji/dash.pgx"), so
any other mark in a page's text or speaker name shows as a blank gap.
Checks every "%text%" and "%name%" cell of DEMO_DIR/scenario/*.csv.
Exit 0 when none holds such a mark, 1 otherwise (each place printed).
"""
import csv
import os
import sys

# The marks whose codes (0x98 0x80 to 0x98 0x86) have no picture here.
BLANK_MARKS = ["（驚）", "（怒）", "（汗）", "（泣）", "（照）", "（笑）", "（俯）"]


def main():
    folder = os.path.join(sys.argv[1], "scenario")
    problems = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".csv"):
            continue
        with open(os.path.join(folder, name), encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        if not rows:
            continue
        columns = [i for i, title in enumerate(rows[0]) if title in ("%text%", "%name%")]
        for number, row in enumerate(rows[1:], start=2):
            for i in columns:
                cell = row[i] if i < len(row) else ""
                for mark in BLANK_MARKS:
                    if mark in cell:
                        problems.append("%s:%d: %s in %s: no picture for this mark" %
                                        (name, number, mark, rows[0][i]))
    for p in problems:
        print("FAIL: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
