#!/usr/bin/env python3
"""Generates the table of the 1764 scrambler classes and their fixed GUIDs.

The table (secure/VeskSecureTable.inc) lists the classes of the scrambler
template in registration order, first addresser outermost, then the second
addresser, the first scrambler and the second scrambler innermost, each
ascending and skipping the value already taken. Every row pairs one class
with the GUID under which the registry files it.

Archives and save files name their scramblers by these GUIDs, so the table
was generated once and must never change. The GUIDs are derived from SHA-256
of a fixed label, so running this script again reproduces the committed file
byte for byte; --check verifies that, together with the properties the
registry relies on: random-style GUIDs (version 4, RFC 4122 variant), none
nil, pairwise distinct, and pairwise distinct 32-bit VeskGUID hashes (the
registry tells keys apart by that hash alone).

Usage:
    tools/gen_secure_table.py            write secure/VeskSecureTable.inc
    tools/gen_secure_table.py --check    verify the committed table
"""

import argparse
import hashlib
import os
import sys

LABEL = "Vesk scrambler GUID"
COUNT = 1764
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, "secure", "VeskSecureTable.inc")


def classes():
    """(a, b, c, d) of every class, in registration order."""
    for a in range(1, 8):
        for b in range(1, 8):
            if b == a:
                continue
            for c in range(1, 8):
                for d in range(1, 8):
                    if d == c:
                        continue
                    yield a, b, c, d


def guid_from_bytes(raw):
    """Data1, Data2, Data3, Data4 of 16 random bytes made a version-4 GUID."""
    data1 = int.from_bytes(raw[0:4], "big")
    data2 = int.from_bytes(raw[4:6], "big")
    data3 = (int.from_bytes(raw[6:8], "big") & 0x0FFF) | 0x4000
    data4 = bytearray(raw[8:16])
    data4[0] = (data4[0] & 0x3F) | 0x80
    return data1, data2, data3, bytes(data4)


def veskguid_hash(guid):
    """The 32-bit hash of a VeskGUID key (the kernel's formula)."""
    data1, data2, data3, data4 = guid
    value = data1 + (data2 << 16) + data3
    value += int.from_bytes(data4[0:4], "big") + int.from_bytes(data4[4:8], "big")
    return value & 0xFFFFFFFF


def generate():
    rows = []
    seen_guids = set()
    seen_hashes = set()
    for number, cls in enumerate(classes(), start=1):
        attempt = 0
        while True:
            seed = "%s %d %d" % (LABEL, number, attempt)
            guid = guid_from_bytes(hashlib.sha256(seed.encode()).digest())
            h = veskguid_hash(guid)
            if guid not in seen_guids and h not in seen_hashes:
                break
            attempt += 1
        seen_guids.add(guid)
        seen_hashes.add(h)
        rows.append((number, cls, guid))
    return rows


def render(rows):
    out = [
        "// Generated once by tools/gen_secure_table.py; never edit or regenerate",
        "// with other values: archives and save files name their scramblers by",
        "// these GUIDs. One row per scrambler class in registration order:",
        "// { GUID, first addresser, second addresser, first scrambler, second scrambler }.",
    ]
    for number, (a, b, c, d), (data1, data2, data3, data4) in rows:
        d4 = ", ".join("0x%02X" % x for x in data4)
        out.append(
            "/* %4d */ {{0x%08X, 0x%04X, 0x%04X, {%s}}, %d, %d, %d, %d},"
            % (number, data1, data2, data3, d4, a, b, c, d))
    return "\n".join(out) + "\n"


def check(rows, text):
    guids = [g for _, _, g in rows]
    hashes = [veskguid_hash(g) for g in guids]
    assert len(rows) == COUNT
    assert len(set(guids)) == COUNT, "GUIDs not distinct"
    assert len(set(hashes)) == COUNT, "hashes not distinct"
    for data1, data2, data3, data4 in guids:
        assert (data3 >> 12) == 4, "not version 4"
        assert (data4[0] & 0xC0) == 0x80, "not the RFC 4122 variant"
        assert (data1, data2, data3, data4) != (0, 0, 0, bytes(8)), "nil GUID"
    if text is not None and text != render(rows):
        raise AssertionError("%s differs from the generated table" % OUTPUT)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="verify the committed table instead of writing it")
    args = parser.parse_args()
    rows = generate()
    if args.check:
        with open(OUTPUT, encoding="ascii") as f:
            check(rows, f.read())
        print("secure table OK: %d rows" % len(rows))
        return 0
    check(rows, None)
    if os.path.exists(OUTPUT):
        with open(OUTPUT, encoding="ascii") as f:
            if f.read() != render(rows):
                print("refusing to change the existing table %s" % OUTPUT,
                      file=sys.stderr)
                return 1
    with open(OUTPUT, "w", encoding="ascii") as f:
        f.write(render(rows))
    print("wrote %s" % OUTPUT)
    return 0


if __name__ == "__main__":
    sys.exit(main())
