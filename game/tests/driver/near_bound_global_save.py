#!/usr/bin/env python3
"""Writes a sound global save of the title just below a size, for the cases
of the global save at its bound.

    near_bound_global_save.py VESK-DATA SESSION-GSAVE SIZE OUT

SESSION-GSAVE is a global save a session of the title wrote (what the
session keeps: its settings, names, flags); OUT gets that tree, with
"test/marks" 7 and a text of printable letters drawn from a seeded
generator (which the sealed form's compression cannot shrink), sealed as
the game seals it, between SIZE - 3 and SIZE - 1 bytes long. The text's
length is found by measuring the sealed size of a first guess (about 9
sealed bytes for 8 letters) and correcting it.
"""
import json
import os
import random
import subprocess
import sys
import tempfile


def run(*args, stdin=None, stdout=None):
    subprocess.run(args, stdin=stdin, stdout=stdout, check=True)


def session_tree(data_tool, gsave, folder):
    """The session's tree as nested dicts, from the tool's dump of it."""
    plain = os.path.join(folder, "session.tree")
    with open(gsave, "rb") as src, open(plain, "wb") as out:
        run(data_tool, "unseal", stdin=src, stdout=out)
    dump = subprocess.run([data_tool, "cdb", "dump", plain], check=True, stdout=subprocess.PIPE).stdout
    root, stack = {}, []
    for line in dump.decode("cp932").splitlines():
        depth = (len(line) - len(line.lstrip(" "))) // 6
        text = line.strip()
        if text.startswith("+/"):
            del stack[depth:]
            node = {}
            if stack:
                stack[-1][text[2:]] = node
            else:
                node = root
            stack.append(node)
        elif text.startswith("- "):
            key, value = text[2:].split("=", 1)
            stack[depth - 1][key] = value[1:-1] if value.startswith('"') else int(value)
    return root


def sealed_size(data_tool, tree, letters, folder, out):
    tree["test"] = {"marks": 7, "long": letters}
    source = os.path.join(folder, "tree.json")
    plain = os.path.join(folder, "tree.cdb")
    with open(source, "w", encoding="utf-8") as f:
        json.dump(tree, f, ensure_ascii=False)
    run(data_tool, "cdb", "build", source, plain)
    with open(plain, "rb") as src, open(out, "wb") as sealed:
        run(data_tool, "seal", stdin=src, stdout=sealed)
    return os.path.getsize(out)


def main():
    data_tool, gsave, size, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    printable = bytes(c for c in range(0x21, 0x7F) if c not in b'"\\')
    table = bytes(printable[i % len(printable)] for i in range(256))
    pool = random.Random(7).randbytes(size).translate(table).decode("ascii")
    with tempfile.TemporaryDirectory() as folder:
        tree = session_tree(data_tool, gsave, folder)
        count = size * 8 // 9
        for _ in range(8):
            got = sealed_size(data_tool, tree, pool[:count], folder, out)
            if size - 3 <= got < size:
                return 0
            # As many letters more or fewer as the sealed bytes per letter
            # so far say.
            count += (size - 2 - got) * count // got or (1 if got < size - 3 else -1)
    sys.exit("no text length seals to just below %d bytes (the last: %d)" % (size, got))


if __name__ == "__main__":
    sys.exit(main())
