#!/usr/bin/env python3
"""Writes demo.mid, the demo piece: about 21 seconds in A minor for one instrument.

A standard MIDI file of type 1 with four tracks: tempo and metre, chords, bass and
melody, all on MIDI channel 1. Eight bars at 96 beats per minute, the tempo moving
to 104 for the last four and slowing to 80 for the closing chord.

    python3 make_demo.py [OUTPUT]      (default: demo.mid next to this script)

Standard library only.
"""

import os
import struct
import sys

PPQ = 480
BAR = 4 * PPQ
CHANNEL = 0

# Note numbers, middle C = 60.
A1, C2, D2, E2, F2, G2, A2, B2 = 33, 36, 38, 40, 41, 43, 45, 47
E3, F3, G3, GS3, A3, B3 = 52, 53, 55, 56, 57, 59
C4, D4, E4, F4, G4, A4, B4 = 60, 62, 64, 65, 67, 69, 71
C5, D5, E5, F5, G5, A5 = 72, 74, 76, 77, 79, 81


def var_length(value):
    """A MIDI variable-length quantity."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def track_chunk(events):
    """events: (tick, order, bytes); order puts note-offs before note-ons at one tick."""
    body = b""
    now = 0
    for tick, _, data in sorted(events, key=lambda e: (e[0], e[1])):
        body += var_length(tick - now) + data
        now = tick
    body += var_length(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def meta(kind, payload):
    return bytes([0xFF, kind]) + var_length(len(payload)) + payload


def tempo(bpm):
    return meta(0x51, round(60_000_000 / bpm).to_bytes(3, "big"))


def name(text):
    return meta(0x03, text.encode("ascii"))


def notes(part, start, length, pitches, velocity, legato=0.92):
    """Adds notes of one duration (ticks) to a part, a little shorter than written."""
    sounding = max(1, int(length * legato))
    for pitch in pitches:
        part.append((start, 1, bytes([0x90 | CHANNEL, pitch, velocity])))
        part.append((start + sounding, 0, bytes([0x80 | CHANNEL, pitch, 0x40])))


def compose():
    conductor = [
        (0, 0, name("Demo")),
        (0, 0, meta(0x58, bytes([4, 2, 24, 8]))),  # 4/4
        (0, 0, meta(0x59, bytes([0, 1]))),  # A minor
        (0, 0, tempo(96)),
        (4 * BAR, 0, tempo(104)),
        (8 * BAR, 0, tempo(80)),
    ]

    # Chords, one a bar: i VI III VII | i VI VII V, then i held.
    progression = [
        (A3, C4, E4), (F3, A3, C4), (G3, C4, E4), (G3, B3, D4),
        (A3, C4, E4), (F3, A3, C4), (G3, B3, D4), (GS3, B3, E4),
    ]
    chords = [(0, 0, name("Chords"))]
    for bar, chord in enumerate(progression):
        # Held for the whole bar; every second bar a little louder.
        notes(chords, bar * BAR, BAR, chord, 62 + (bar % 2) * 6)
    notes(chords, 8 * BAR, BAR, (A3, C4, E4, A4), 70, legato=1.0)

    # Bass: root on one, fifth or octave answers, an eighth-note walk into each bar.
    roots = [A1, F2 - 12, C2, G2 - 12, A1, F2 - 12, G2 - 12, E2 - 12]
    bass = [(0, 0, name("Bass"))]
    for bar, root in enumerate(roots):
        at = bar * BAR
        notes(bass, at, PPQ + PPQ // 2, [root], 100)
        notes(bass, at + PPQ + PPQ // 2, PPQ // 2, [root + 12], 84)
        notes(bass, at + 2 * PPQ, PPQ, [root + 7], 92)
        notes(bass, at + 3 * PPQ, PPQ // 2, [root + 12], 80)
        notes(bass, at + 3 * PPQ + PPQ // 2, PPQ // 2, [root + 10 if bar % 2 else root + 7], 76)
    notes(bass, 8 * BAR, BAR, [A1], 96, legato=1.0)

    # Melody: (start in eighths within the bar, length in eighths, pitch), bar by bar.
    phrases = [
        [(0, 3, E5), (3, 1, D5), (4, 2, C5), (6, 2, B4)],
        [(0, 2, A4), (2, 2, C5), (4, 4, F5)],
        [(0, 3, E5), (3, 1, G5), (4, 2, E5), (6, 2, C5)],
        [(0, 4, D5), (4, 2, B4), (6, 2, G4)],
        [(0, 2, A4), (2, 1, B4), (3, 1, C5), (4, 2, E5), (6, 2, A5)],
        [(0, 3, A5), (3, 1, G5), (4, 2, F5), (6, 2, C5)],
        [(0, 2, D5), (2, 2, G5), (4, 2, F5), (6, 2, D5)],
        [(0, 4, B4), (4, 2, GS3 + 24), (6, 2, B4)],
    ]
    melody = [(0, 0, name("Melody"))]
    eighth = PPQ // 2
    for bar, phrase in enumerate(phrases):
        for start, length, pitch in phrase:
            accent = 96 if start in (0, 4) else 84
            notes(melody, bar * BAR + start * eighth, length * eighth, [pitch], accent)
    notes(melody, 8 * BAR, BAR, [A4 + 12], 90, legato=1.0)

    tracks = [conductor, chords, bass, melody]
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), PPQ)
    return header + b"".join(track_chunk(t) for t in tracks)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "demo.mid")
    with open(path, "wb") as out:
        out.write(compose())
    print("wrote", path)


if __name__ == "__main__":
    main()
