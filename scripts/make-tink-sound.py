#!/usr/bin/env python3
"""Writes resources/sounds/Tink.wav: the short bright tap played when an item is chosen.

A few inharmonic partials of a small struck metal bar, each decaying fast, 110 ms in all,
44.1 kHz mono 16-bit. Deterministic: running it again gives the same bytes.
"""
import math
import pathlib
import struct
import wave

RATE = 44100
LENGTH = 0.11
# (frequency in Hz, level, decay time constant in seconds)
PARTIALS = [(2637.0, 0.55, 0.030), (4186.0, 0.25, 0.018), (6905.0, 0.12, 0.010)]
ATTACK = 0.0015


def sample(t):
    value = sum(level * math.exp(-t / decay) * math.sin(2 * math.pi * freq * t)
                for freq, level, decay in PARTIALS)
    return value * min(1.0, t / ATTACK)


def main():
    out = pathlib.Path(__file__).resolve().parent.parent / "resources" / "sounds" / "Tink.wav"
    out.parent.mkdir(parents=True, exist_ok=True)
    frames = bytearray()
    count = int(RATE * LENGTH)
    for i in range(count):
        # A short fade at the end, so the last sample is silence and nothing clicks.
        fade = min(1.0, (count - 1 - i) / (RATE * 0.005))
        value = max(-1.0, min(1.0, sample(i / RATE) * fade))
        frames += struct.pack("<h", round(value * 0.8 * 32767))
    with wave.open(str(out), "wb") as file:
        file.setnchannels(1)
        file.setsampwidth(2)
        file.setframerate(RATE)
        file.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
