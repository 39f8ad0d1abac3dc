#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/.

The seeds are the reference blocks of tests/example_blocks.h and a few made
here: worst cases for the decoder's work and the fault paths. The folders also
hold inputs that fuzzing found: found-* reach code the seeds do not (kept by
`fuzz_<target> -merge=1 -use_counters=0 corpus/<target> <run corpus>`), and
regression-* once made a target fail. This script writes only seed-* files.
Run from anywhere: python3 fuzz/make_seeds.py
"""
import pathlib
import re
import struct

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent

def example_blocks_text():
    return (ROOT / "tests" / "example_blocks.h").read_text()


def stream_start():
    """The bytes every stream of the built-in table starts with, as
    tests/example_blocks.h writes them (kStreamStart)."""
    match = re.search(r'kStreamStart = "([0-9a-f ]*)"', example_blocks_text())
    assert match, "kStreamStart not found"
    return bytes.fromhex(match.group(1).replace(" ", ""))


# The table header length word (22) and the serialized built-in table: the
# stream start, which stops two bytes into separateZero (1), and those two.
TABLE = stream_start() + b"\0\x01"


def example_blocks():
    text = example_blocks_text()
    start = stream_start().hex()
    blocks = []
    for match in re.finditer(r'\{"(\w+)", \{([^}]*)\},([^}]*)\}', text):
        name, values, tail = match.groups()
        parts = re.finditer(r'"([0-9a-f ]*)"|kStreamStart', tail)
        hex_text = "".join(part.group(1) if part.group(1) is not None else start for part in parts).replace(" ", "")
        numbers = [int(v.strip().rstrip("u")) for v in values.split(",") if v.strip()]
        blocks.append((name, numbers, bytes.fromhex(hex_text)))
    assert len(blocks) >= 7, "example blocks not found"
    return blocks


def bits_to_stream(bits):
    """Packs a bit string after the table, then the end code, into words plus
    the three closing zero bytes."""
    bits += "0" * 15 + "1"
    bits += "0" * (-(len(TABLE) * 8 + len(bits)) % 32)
    body = int(bits, 2).to_bytes(len(bits) // 8, "big") if bits else b""
    return TABLE + body + b"\0\0\0"


def block(count, stream):
    return struct.pack("<II", 0xEE77, count) + stream


def write(target, name, data):
    folder = HERE / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / ("seed-" + name)).write_bytes(data)


def main():
    examples = example_blocks()
    for name, values, data in examples:
        write("decompress", "example-" + name, data)
        write("decoder_paths", "example-" + name, b"\0\x80" + data[8:])
        write("round_trip", "example-" + name, b"\0" + b"\0\0\0\0" + b"".join(struct.pack("<I", v) for v in values))

    # Decoder worst cases of one length: all one bits (a value per bit), the
    # longest codes (9-bit prefix and 32 raw bits), the longest prefix that
    # still decodes (10 bits, a zero), all zero bits (no end code), and
    # prefixes that name no class.
    ones = "1" * 2048
    write("decompress", "all-ones", block(2048, bits_to_stream(ones)))
    raw = ("000000001" + "10100101" * 4) * 50
    write("decompress", "raw-codes", block(50, bits_to_stream(raw)))
    write("decompress", "prefix-ten", block(200, bits_to_stream("0000000001" * 200)))
    write("decompress", "all-zero-bits", block(4096, TABLE + bytes(512)))
    write("decompress", "huge-count", block(0xFFFFFFFF, bits_to_stream("1" * 64)))
    write("decompress", "count-past-capacity", block(0xFFFFFC00, bits_to_stream("1" * 64)))
    write("decompress", "unknown-prefix", block(1, bits_to_stream("00000000001")))
    write("decompress", "count-too-small", block(3, bits_to_stream("1" * 4)))
    write("decompress", "table-past-end", block(0, b"\xff\xff\xff\xff" + TABLE[4:] + b"\0" * 7))
    good = examples[-1][2]
    write("decompress", "cut-short", good[:-5])
    write("decompress", "header-only", good[:8])
    write("decompress", "seven-bytes", good[:7])
    for name, bits in (("all-ones", ones), ("raw-codes", raw)):
        write("decoder_paths", name, b"\0\x80" + bits_to_stream(bits)[:])
        write("decoder_paths", name + "-tight", b"\0\x10" + bits_to_stream(bits))
    write("decoder_paths", "unknown-prefix", b"\0\x80" + bits_to_stream("000000000001"))
    write("decoder_paths", "truncated", b"\0\x80" + TABLE + b"\x80")
    write("decoder_paths", "encode-steps", b"\x01\x02" + bytes(4) + bytes(range(0, 256, 7)))
    write("decoder_paths", "encode-raw", b"\x01\x00" + bytes(4) + bytes(range(256)))

    # Round trips: class boundaries in one-byte steps, two- and three-byte
    # steps, and the extremes of a difference.
    write("round_trip", "byte-steps", b"\x01" + bytes(4) + bytes([0, 1, 255, 7, 8, 120, 136, 127, 128]))
    write("round_trip", "wide-steps", b"\x02" + bytes(4) + bytes([0x10, 0x0e, 0xf0, 0xf1, 0xff, 0x7f, 0x00, 0x80]))
    write("round_trip", "three-byte-steps", b"\x03" + bytes(4) + bytes(range(1, 40)))
    write("round_trip", "extremes", b"\x00" + bytes(4) + struct.pack("<6I", 0, 0x80000000, 0, 0xFFFFFFFF, 1, 0x7FFFFFFF))

    # API sequences: a pick byte (operation pick % 10 on slot pick / 10 % 3),
    # then the operation's own bytes.
    compress_small = b"\x02" + bytes([6, 1]) + bytes(4) + bytes([3, 1, 255, 0, 2, 9])
    write("api_sequence", "own-block", b"\x00" + compress_small + b"\x04\x00" + b"\x07" + b"\x03\x00" + b"\x07")
    write("api_sequence", "shared-blocks",
          b"\x00\x0a" + compress_small + b"\x0e\x00" + b"\x0c" + bytes([4, 0]) + struct.pack("<5I", 9, 1, 2, 3, 4)
          + b"\x04\x01" + b"\x06\x01" + b"\x18\x00" + b"\x14\x18\x01")
    write("api_sequence", "flipped-and-garbage",
          b"\x00" + compress_small + b"\x05\x80\x05\x03" + b"\x05\x01\x10" + bytes(16) + b"\x04\x00")
    write("api_sequence", "refusals",
          b"\x00\x03\x00\x03\x01\x03\x02\x03\x03\x05\x07\x06\x00\x06\x01\x06\x02\x07" + compress_small + b"\x07")
    write("api_sequence", "deleted-slots",
          b"\x00" + compress_small + b"\x01\x02\x00\x07\x04\x00\x05\x00\x00\x06\x00\x00" + compress_small + b"\x04\x00")
    # Two rounds of compression on one handle, undone on the same handle: the
    # block compressed as values, then the values decompressed as a block.
    write("api_sequence", "two-rounds", b"\x00" + compress_small + b"\x08" + b"\x09\x00" + b"\x09\x00")

if __name__ == "__main__":
    main()
