#!/usr/bin/env python3
"""Prints the strength of given tones in the first sound of a driver's mix.

    wav_tones.py MIX.WAV HZ [HZ ...]

MIX.WAV is the driver's 44.1 kHz 16-bit stereo mix. The first 10 ms block
whose left channel rises above 200 starts the sound; the 90 ms after the
block that follows it are measured (Goertzel), one "HZ:LEVEL" per tone on
one line; LEVEL is the tone's amplitude in sample units.
"""
import math
import struct
import sys


def main():
    data = open(sys.argv[1], "rb").read()
    frames = (len(data) - 44) // 4
    samples = struct.unpack("<%dh" % (frames * 2), data[44:44 + frames * 4])
    left = samples[0::2]
    rate = 44100
    block = rate // 100
    start = next(i for i in range(0, frames, block) if max(abs(v) for v in left[i:i + block]) > 200)
    segment = left[start + block:start + block * 10]
    out = []
    for hz in (int(a) for a in sys.argv[2:]):
        w = 2 * math.pi * hz / rate
        c = 2 * math.cos(w)
        s1 = s2 = 0.0
        for v in segment:
            s1, s2 = v + c * s1 - s2, s1
        power = max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)
        out.append("%d:%d" % (hz, round(2 * math.sqrt(power) / len(segment))))
    print(" ".join(out))


if __name__ == "__main__":
    main()
