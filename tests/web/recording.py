"""Recorded sessions read and rewritten record by record (the layout is in docs/pages/testing.md),
so a test can cut a recording short or make one that a faithful replay must refuse."""

import struct
import zlib

MAGIC = b"PSPSESS\x1a"
FRAME, EVENT_PASS, END = 0x01, 0x02, 0x7F
SOUND_NAME, SOUND_STARTED = 0x30, 0x31


def _numbers(tag):
    """How many variable-length numbers follow a tag (a sound's name is read apart)."""
    if tag in (FRAME, EVENT_PASS) or 0x12 <= tag <= 0x15:
        return 0
    if tag in (0x10, 0x11, 0x16, SOUND_STARTED, 0x40, END):
        return 1
    if 0x20 <= tag <= 0x2A:
        return 3
    raise ValueError(f"unknown record tag 0x{tag:02x}")


def _varint(data, pos):
    value, shift = 0, 0
    while True:
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, pos


def _encode(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


class Recording:
    def __init__(self, data):
        if data[:8] != MAGIC:
            raise ValueError("not a recorded session")
        (name_length,) = struct.unpack_from("<H", data, 14)
        self.header = data[:16 + name_length]
        self.program = data[16:16 + name_length].decode()
        # A recording whose program is still running (PATH.part) just stops: keep what inflates.
        records = zlib.decompressobj().decompress(data[16 + name_length:])
        # Each record as (tag, its raw bytes): rewriting keeps every other byte as it was.
        self.records = []
        pos = 0
        while pos < len(records):
            start, tag = pos, records[pos]
            try:
                pos += 1
                if tag == SOUND_NAME:
                    length, pos = _varint(records, pos)
                    pos += length
                else:
                    for _ in range(_numbers(tag)):
                        _, pos = _varint(records, pos)
            except IndexError:
                break  # cut inside a record
            self.records.append((tag, records[start:pos]))

    @staticmethod
    def load(path):
        with open(path, "rb") as f:
            return Recording(f.read())

    def frame_count(self):
        return sum(1 for tag, _ in self.records if tag == FRAME) + 1

    def clock_span(self):
        """Frames begun and milliseconds between the first and the last reading of the game's clock
        (the clock as the game saw it while it was recorded)."""
        clock, first, frames = 0, None, 1
        for tag, raw in self.records:
            if tag == FRAME:
                frames += 1
            elif tag == 0x10:
                value, _ = _varint(raw, 1)
                clock += (value >> 1) ^ -(value & 1)
                first = clock if first is None else first
        return frames, clock - (first or 0)

    def sound_frames(self):
        """The frames in which a sound started, in order."""
        frames, frame = [], 0
        for tag, _ in self.records:
            if tag == FRAME:
                frame += 1
            elif tag == SOUND_STARTED:
                frames.append(frame)
        return frames

    def cut(self, frames):
        """The same session ended after its first `frames` frames, as if the player quit there."""
        kept, seen = [], 1
        for tag, raw in self.records:
            if tag == FRAME:
                if seen == frames:
                    break
                seen += 1
            if tag != END:
                kept.append((tag, raw))
        copy = object.__new__(Recording)
        copy.header, copy.program = self.header, self.program
        copy.records = kept + [(END, bytes([END]) + _encode(seen))]
        return copy

    def sound_one_frame_late(self, index):
        """The session with its index-th sound start moved into the next frame: a program that
        starts that sound where it did when recorded no longer replays it."""
        starts = [i for i, (tag, _) in enumerate(self.records) if tag == SOUND_STARTED]
        at = starts[index]
        after = next(i for i in range(at + 1, len(self.records)) if self.records[i][0] == FRAME)
        records = list(self.records)
        moved = records.pop(at)
        records.insert(after, moved)  # the frame mark shifted down by one: the start follows it
        copy = object.__new__(Recording)
        copy.header, copy.program, copy.records = self.header, self.program, records
        return copy

    def bytes(self):
        return self.header + zlib.compress(b"".join(raw for _, raw in self.records))
