#!/usr/bin/env python3
"""Looks at the X server's screen (the one DISPLAY names, a local server
without authorization, as the scenarios start) through the X protocol
itself, with no tool beyond Python and without starting a program for each
look. One connection serves a whole scenario: each line read from standard
input is a question, answered with one line on standard output.

    geometry WINDOW           where the window's inside lies on the screen
                              and its size: "X Y WIDTH HEIGHT"
    switched WINDOW WxH SECS  waits until the window's size is no longer
                              WxH, up to SECS seconds: its size then, or
                              "same"
    digest X Y WIDTH HEIGHT   a digest of a rectangle of the screen (of its part
                              on the screen, when it reaches past it)
    settled X Y WIDTH HEIGHT SECS
                              waits until the rectangle shows the same in
                              two looks a tenth of a second apart, up to
                              SECS seconds: its digest then, or "moving"
    bright X Y WIDTH HEIGHT   how many of its pixels are near white (each
                              channel 0xC0 or more)
    keys CODEPOINT...         gives each character (its Unicode code point
                              in hexadecimal) a key of its own, one that
                              had no symbol, for the rest of the server's
                              life: "ok" once the server holds them

A key given a character that way is pressed by its symbol's name
("xdotool key U6F6E"), which finds the key in the map as it stands.
xdotool's own "type" maps a spare key to each character for the moment of
the press and back at once: a program that reads the map only after that
(one slow to take in its events) reads the key as another character or as
none.

WINDOW is a window id (decimal or 0x hexadecimal). Only a screen of depth
24 in 32-bit pixels (Xvfb's "WxHx24") is read.
"""
import hashlib
import os
import socket
import struct
import sys
import time

NEAR_WHITE = bytes(1 if v >= 0xC0 else 0 for v in range(256))


def receive(conn, size):
    data = bytearray()
    while len(data) < size:
        chunk = conn.recv(size - len(data))
        if not chunk:
            sys.exit("the X server closed the connection")
        data += chunk
    return bytes(data)


def connect():
    display = os.environ.get("DISPLAY", "")
    if not display.startswith(":"):
        sys.exit("DISPLAY must name a local server (:N)")
    conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    conn.connect("/tmp/.X11-unix/X" + display[1:].split(".")[0])
    # Little-endian, protocol 11.0, no authorization.
    conn.sendall(b"l\0" + struct.pack("<HHHH", 11, 0, 0, 0) + b"\0\0")
    head = receive(conn, 8)
    extra = receive(conn, struct.unpack("<H", head[6:8])[0] * 4)
    if head[0] != 1:
        sys.exit("the X server refused the connection: " + extra.decode(errors="replace"))
    vendor_length = struct.unpack("<H", extra[16:18])[0]
    formats = extra[21]
    screen = 32 + (vendor_length + 3) // 4 * 4 + 8 * formats
    root = struct.unpack("<I", extra[screen:screen + 4])[0]
    width, height = struct.unpack("<HH", extra[screen + 20:screen + 24])
    return conn, (root, width, height, extra[26], extra[27])


def request(conn, what, body):
    """Sends a request (4-byte units) and returns its reply, the 32 bytes
    first and whatever follows them after."""
    conn.sendall(body)
    reply = receive(conn, 32)
    # Events every client gets (MappingNotify, as xdotool changes the key
    # map) come in between; they are 32 bytes each.
    while reply[0] > 1:
        reply = receive(conn, 32)
    if reply[0] != 1:
        sys.exit("the X server could not give %s (error %d)" % (what, reply[1]))
    return reply, receive(conn, struct.unpack("<I", reply[4:8])[0] * 4)


def geometry(conn, screen, window):
    # GetGeometry (14) for the size, TranslateCoordinates (40) for the place.
    size, _ = request(conn, "the window's size", struct.pack("<BBHI", 14, 0, 2, window))
    place, _ = request(conn, "the window's place", struct.pack("<BBHIIhh", 40, 0, 4, window, screen[0], 0, 0))
    x, y = struct.unpack("<hh", place[12:16])
    width, height = struct.unpack("<HH", size[16:20])
    return x, y, width, height


def pixels(conn, screen, x, y, width, height):
    """The pixels of the rectangle's part on the screen (a window being
    switched can reach past it), 4 bytes each (blue, green, red, unused)."""
    root, screen_width, screen_height = screen[:3]
    left, top = max(x, 0), max(y, 0)
    right, bottom = min(x + width, screen_width), min(y + height, screen_height)
    if right <= left or bottom <= top:
        return b""
    # GetImage (73) in ZPixmap format (2), every plane.
    reply, data = request(conn, "the rectangle", struct.pack("<BBHIhhHHI", 73, 2, 5, root, left, top,
                                                             right - left, bottom - top, 0xFFFFFFFF))
    if reply[1] != 24:
        sys.exit("the screen's depth is %d, not 24" % reply[1])
    return data


def give_keys(conn, screen, code_points):
    # GetKeyboardMapping (101) of every key: the keys without a symbol,
    # from the last, are given the characters.
    first, last = screen[3], screen[4]
    reply, data = request(conn, "the key map", struct.pack("<BBHBBH", 101, 0, 2, first, last - first + 1, 0))
    per_key = reply[1]
    symbols = struct.unpack("<%dI" % (len(data) // 4), data)
    free = [first + k for k in range(last - first, -1, -1) if not any(symbols[k * per_key:(k + 1) * per_key])]
    if len(free) < len(code_points):
        sys.exit("the key map has no free keys for %d characters" % len(code_points))
    for key, point in zip(free, code_points):
        # ChangeKeyboardMapping (100): the character with and without Shift.
        symbol = 0x01000000 | point
        conn.sendall(struct.pack("<BBHBBHII", 100, 1, 4, key, 2, 0, symbol, symbol))
        # Read back: the server has taken it (an error would come instead).
        _, held = request(conn, "the key given", struct.pack("<BBHBBH", 101, 0, 2, key, 1, 0))
        if struct.unpack("<I", held[:4])[0] != symbol:
            sys.exit("the server did not give key %d its character" % key)
    return "ok"


def answer(conn, screen, words):
    if len(words) == 2 and words[0] == "geometry":
        return "%d %d %d %d" % geometry(conn, screen, int(words[1], 0))
    if len(words) == 4 and words[0] == "switched":
        window, end = int(words[1], 0), time.monotonic() + float(words[3])
        while True:
            size = "%dx%d" % geometry(conn, screen, window)[2:]
            if size != words[2]:
                return size
            if time.monotonic() >= end:
                return "same"
            time.sleep(0.02)
    if len(words) == 6 and words[0] == "settled":
        rectangle, end = [int(v) for v in words[1:5]], time.monotonic() + float(words[5])
        seen = hashlib.sha1(pixels(conn, screen, *rectangle)).hexdigest()
        while time.monotonic() < end:
            time.sleep(0.1)
            now = hashlib.sha1(pixels(conn, screen, *rectangle)).hexdigest()
            if now == seen:
                return now
            seen = now
        return "moving"
    if len(words) == 5 and words[0] in ("digest", "bright"):
        data = pixels(conn, screen, *(int(v) for v in words[1:]))
        if words[0] == "digest":
            return hashlib.sha1(data).hexdigest()
        # Each channel byte 1 when near white, else 0; each pixel's unused
        # byte 2, so that the pattern is found only where a pixel starts.
        marks = bytearray(data.translate(NEAR_WHITE))
        marks[3::4] = b"\2" * (len(marks) // 4)
        return str(marks.count(b"\1\1\1\2"))
    if len(words) >= 2 and words[0] == "keys":
        return give_keys(conn, screen, [int(v, 16) for v in words[1:]])
    sys.exit("not a question: " + " ".join(words))


def main():
    conn, screen = connect()
    for question in sys.stdin:
        print(answer(conn, screen, question.split()), flush=True)


if __name__ == "__main__":
    main()
