#!/usr/bin/env python3
"""What the end-to-end cases reached together.

    Coverage.py DEMO_DIR E2E_DIR RESULTS_DIR

RESULTS_DIR holds each case's printed lines (CASE.txt, written by
RunCase.sh). Checks:
- every MANIFEST entry was opened by some case, unless E2E_DIR/pending.txt
  lists it (ENTRY TAB why); a listed entry that a case opens fails too, so
  the list shrinks as cases land;
- every failed open is a probe the game makes on purpose: a voice's "b"
  variant, a table or script looked for as CSV before its BCS form
  (which then opened), or a track the music table names but the title
  leaves out (the script check looks for it);
- every sequence command (the player's and the game's own) and every effect
  command and transition type stands on a row of a script some case played
  through (the case
  printed the text of the last page before the script's first exit).
Exit 0 when all holds, 1 otherwise (each reason printed).
"""
import csv
import io
import os
import re
import sys

ALIASES = ("pic/", "se/", "voice/", "music/", "scenario/")


def archive_names(path):
    """The archive entries a path the game opened can stand for."""
    # The stream manager reads a doubled separator as one ("pic//x.jpg").
    low = re.sub(r"/{2,}", "/", path.lower())
    if low.startswith("add01.qvd/") or low.startswith("data.qvd/"):
        return {low}
    for alias in ALIASES:
        if low.startswith(alias):
            rest = low[len(alias):]
            return {"data.qvd/" + rest, "add01.qvd/" + rest}
    return {"data.qvd/" + low}


def main():
    demo, e2e, results = sys.argv[1:4]
    problems = []
    opened, failed, printed = set(), [], []
    cases = sorted(f for f in os.listdir(results) if f.endswith(".txt")) if os.path.isdir(results) else []
    if not cases:
        print("FAIL: no case results in " + results)
        return 1
    for name in cases:
        with open(os.path.join(results, name), encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                printed.append(line)
                parts = line.split("\t")
                if parts[0] == "open" and len(parts) == 3:
                    if parts[2] == "ok":
                        opened |= archive_names(parts[1])
                    else:
                        failed.append(parts[1])

    entries = []
    with open(os.path.join(demo, "MANIFEST"), encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                fields = line.rstrip("\n").split("\t")
                entries.append((fields[0], fields[2]))
    pending = {}
    pending_file = os.path.join(e2e, "pending.txt")
    if os.path.exists(pending_file):
        with open(pending_file, encoding="utf-8") as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    entry, _, why = line.rstrip("\n").partition("\t")
                    pending[entry.lower()] = why
    known = {e.lower() for e, _ in entries}
    for entry in sorted(pending):
        if entry not in known:
            problems.append("pending.txt names %s, which MANIFEST does not" % entry)
    for entry, _ in entries:
        low = entry.lower()
        if low in opened and low in pending:
            problems.append("%s is opened now: take it off pending.txt" % entry)
        elif low not in opened and low not in pending:
            problems.append("no case opened %s" % entry)

    left_out = set()
    with open(os.path.join(demo, "scenario", "_music.csv"), encoding="utf-8") as f:
        rows = list(csv.reader(f))
    if rows and "%filename%" in rows[0]:
        column = rows[0].index("%filename%")
        for row in rows[1:]:
            if len(row) > column and row[column] and not archive_names("music/" + row[column]) & known:
                left_out.add("music/" + row[column].lower())

    for path in failed:
        low = path.lower()
        if low in left_out:
            continue
        if low.startswith("voice/") and low.endswith("b.wav"):
            continue
        if low.startswith("scenario/") and low.endswith(".csv") and \
                archive_names(low[:-4] + ".bcs") & opened:
            continue
        problems.append("a failed open that is no probe: " + path)

    # Scripts a case played (it printed one of their pages), and their cells.
    commands = ("stop continue se_stop se se_loop se_auto_mute shake yugami st_move wait_st_move s_fade "
                "st_fade text_effect text_speed wait m_fade voice_volume hide macro").split()
    fades = "cross shadeoff rotate zoom panel block wipe raster".split()
    sequence = ("go gosub return event_return exit true false true_begin true_end false_begin false_end fset "
                "frand fadd fsub fmul fdiv fmod fcdb_get_local fcdb_get_global fcdb_get_table fcdb_set_local "
                "fcdb_set_global fcdb_set_table request_enable request_disable request request_proc stand "
                "stand_reset menu_begin menu_item menu_end jump_begin jump_item jump_end macro cmp and_cmp or_cmp "
                "menu_disable warning name_entry set_title staffroll").split()
    seen_sequence = set()
    seen_commands, seen_fades, unknown_fade = set(), set(), False
    for entry, source in entries:
        if not source.startswith("scenario/") or os.path.basename(source).startswith("_"):
            continue
        with open(os.path.join(demo, source), encoding="utf-8") as f:
            rows = list(csv.reader(io.StringIO(f.read())))
        if not rows or "%seq%" not in rows[0] or "%text%" not in rows[0]:
            continue
        text, seq = rows[0].index("%text%"), rows[0].index("%seq%")
        effect = rows[0].index("%effect%") if "%effect%" in rows[0] else None
        texts = {row[text] for row in rows[1:] if len(row) > text and row[text] and "<" not in row[text]}
        if not any(p.startswith("probe\tpage\ttext/text\t") and p.split("\t", 3)[3] in texts for p in printed):
            continue
        for row in rows[1:]:
            cell = row[seq] if len(row) > seq else ""
            if cell.startswith("$"):
                seen_sequence.add(cell[1:].split(" ")[0].lower())
        if effect is None:
            continue
        for row in rows[1:]:
            cell = row[effect] if len(row) > effect else ""
            for tag in re.finditer(r"<\s*([^\s>]+)([^>]*)>", cell):
                seen_commands.add(tag.group(1))
                if tag.group(1) == "s_fade":
                    kind = re.search(r"\btype=(\S+)", tag.group(2))
                    kind = kind.group(1) if kind else "cross"
                    if kind in fades:
                        seen_fades.add(kind)
                    else:
                        unknown_fade = True
    for c in sequence:
        if c not in seen_sequence:
            problems.append("no played script row runs the sequence command $" + c)
    for c in commands:
        if c not in seen_commands:
            problems.append("no played script row runs the effect command " + c)
    for t in fades:
        if t not in seen_fades:
            problems.append("no played script row makes the transition " + t)
    if not unknown_fade:
        problems.append("no played script row names an unknown transition")

    for p in problems:
        print("FAIL: " + p)
    if not problems:
        print("PASS (%d entries opened, %d pending)" % (len(known) - len(pending), len(pending)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
