"""Compares the Quor codec with numcodecs' codecs on chunks of 1M values, and
measures what the Python layer costs on top of the library's own call.

    python bench/bench.py [--values N] [--rounds R] [--data DIR]

Data kinds: sensor, walk, ids, timestamps, constant and random are generated
here with NumPy after the benchmark's C++ generators (same shapes, other
random numbers); speech and text lines come from the files that
bench/make-data writes into DIR (skipped without --data); the image data
needs a PNG decoder and is left out.

Every figure is the median of R rounds. Each round works on another copy of
its input, the copies together 64 MiB, so that the input is not in the caches
as a host meets data it has not just touched, while the code is. Blosc runs
on one thread like the others.
"""
import argparse
import ctypes
import statistics
import sys
import time
import wave
from pathlib import Path

import numcodecs
import numpy as np
from numcodecs import LZ4, Blosc, Delta, Zstd

import quor
from quor.numcodecs import Quor


# ---- data ---------------------------------------------------------------------------------

def synthetic_data(n):
    rng = np.random.default_rng(20261212)
    t = np.arange(n, dtype=np.float64)
    sensor = (524288.0 + 30000.0 * np.sin(2 * np.pi * t / 20000.0) + 2000.0 * np.sin(2 * np.pi * t / 1300.0)
              + rng.normal(0.0, 3.0, n))

    def walk(start, low, high):
        steps = rng.integers(low, high + 1, n).astype(np.int64)
        return ((start + np.cumsum(steps)) % 2**32).astype(np.uint32)

    changes = np.where(rng.random(n) < 0.001, rng.integers(-100, 101, n), 0)
    return {
        "sensor": np.rint(sensor).astype(np.uint32),
        "walk": walk(2**31, -4, 4),
        "ids": walk(1_000_000, 1, 8),
        "timestamps": walk(3_600_000, 18, 22),
        "constant": ((1000 + np.cumsum(changes)) % 2**32).astype(np.uint32),
        "random": rng.integers(0, 2**32, n, dtype=np.uint32),
    }


def file_data(n, directory):
    """speech and text lines, as the C++ benchmark reads them."""
    found = {}
    speech = directory / "speech.wav"
    if speech.exists():
        with wave.open(str(speech)) as w:
            samples = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.int64)
        found["speech"] = (np.resize(samples, n) + 32768).astype(np.uint32)
    text = directory / "text.txt"
    if text.exists():
        ends = np.flatnonzero(np.frombuffer(text.read_bytes(), dtype=np.uint8) == ord("\n"))
        lengths = np.diff(np.concatenate(([-1], ends)))
        found["text lines"] = (np.concatenate(([0], np.cumsum(np.resize(lengths, n - 1)))) % 2**32).astype(np.uint32)
    return found


# ---- timing -------------------------------------------------------------------------------

_COPIES_BYTES = 64 << 20


def copies(data):
    """Enough copies of data (an array or bytes) to fill 64 MiB."""
    size = max(len(data) if isinstance(data, bytes) else data.nbytes, 1)
    count = max(2, -(-_COPIES_BYTES // size))
    return [bytes(bytearray(data)) if isinstance(data, bytes) else data.copy() for _ in range(count)]


def timed(function, *args):
    began = time.perf_counter()
    function(*args)
    return time.perf_counter() - began


class DeltaZstd:
    """Delta followed by Zstd(level=1), as a zarr array with a Delta filter does it."""

    def __init__(self, dtype):
        self.delta, self.zstd = Delta(dtype=dtype), Zstd(level=1)

    def encode(self, buf):
        return self.zstd.encode(self.delta.encode(buf))

    def decode(self, buf):
        return self.delta.decode(self.zstd.decode(buf))


CODECS = [
    ("quor", lambda: Quor()),
    ("zstd-1", lambda: Zstd(level=1)),
    ("blosc-lz4-shuffle", lambda: Blosc(cname="lz4", shuffle=Blosc.SHUFFLE)),
    ("lz4", lambda: LZ4()),
    ("delta+zstd-1", lambda: DeltaZstd("<u4")),
]


def codec_table(sets, rounds):
    rows = []
    for name, values in sets.items():
        n = values.size
        for codec_name, make in CODECS:
            codec = make()
            encoded = codec.encode(values)
            restored = np.frombuffer(codec.decode(encoded), dtype=np.uint32)
            assert np.array_equal(restored, values), (name, codec_name)
            inputs, blocks = copies(values), copies(bytes(encoded))
            for i in range(2):  # untimed: the first calls also pay for fresh memory
                codec.decode(codec.encode(inputs[i]))
            encode_times, decode_times = [], []
            for i in range(rounds):
                encode_times.append(timed(codec.encode, inputs[i % len(inputs)]))
                decode_times.append(timed(codec.decode, blocks[i % len(blocks)]))
            rows.append((name, codec_name, len(encoded) / n,
                         n / statistics.median(encode_times) / 1e6, n / statistics.median(decode_times) / 1e6))
    return rows


def overhead(values, rounds):
    """quor.compress / quor.decompress against the library's own call on
    the same handle, interleaved round by round. The library's call goes
    through ctypes with every argument prepared; what ctypes adds to it is
    timed on its own (a call that returns at once)."""
    compressor = quor.Compressor()
    module, handle = compressor.module, compressor._handle
    inputs = copies(values)
    blocks = copies(compressor.compress(values))
    block_arrays = [np.frombuffer(block, dtype=np.uint8) for block in blocks]
    out_block, out_length = ctypes.POINTER(ctypes.c_uint8)(), ctypes.c_uint32()
    out_values, out_count = ctypes.POINTER(ctypes.c_uint32)(), ctypes.c_uint32()
    keys = [side + " " + direction for direction in ("compress", "decompress") for side in ("c", "c+copy", "python")]
    times = {key: [] for key in keys}

    def call_and_copy(function, arguments, pointer, length, dtype):
        """The library's call, then the result copied to fresh memory, as a C
        host that keeps it does (malloc and memcpy)."""
        function(*arguments)
        kept = np.empty(length.value, dtype=dtype)
        ctypes.memmove(kept.ctypes.data, pointer, kept.nbytes)

    for i in range(-len(inputs), rounds):  # one untimed pass over the copies first
        if i == 0:
            times = {key: [] for key in times}
        data, block, block_array = inputs[i % len(inputs)], blocks[i % len(blocks)], block_arrays[i % len(blocks)]
        compress = (handle, data.ctypes.data, data.size, ctypes.byref(out_block), ctypes.byref(out_length))
        decompress = (handle, block_array.ctypes.data, block_array.size, ctypes.byref(out_values),
                      ctypes.byref(out_count))
        times["c compress"].append(timed(module.CompressUInt32, *compress))
        times["c+copy compress"].append(timed(call_and_copy, module.CompressUInt32, compress, out_block,
                                              out_length, np.uint8))
        times["python compress"].append(timed(compressor.compress, data))
        times["c decompress"].append(timed(module.DecompressUInt32, *decompress))
        times["c+copy decompress"].append(timed(call_and_copy, module.DecompressUInt32, decompress, out_values,
                                                out_count, np.uint32))
        times["python decompress"].append(timed(compressor.decompress, block))
    dispatch = []
    for _ in range(1000):
        began = time.perf_counter()
        module.GetGUID()
        dispatch.append(time.perf_counter() - began)
    compressor.close()
    medians = {key: statistics.median(value) for key, value in times.items()}
    return medians, statistics.median(dispatch)


def calls_only(mode, values, count):
    """Only makes `count` calls of one kind on one array, for counting
    instructions under callgrind (see count-instructions)."""
    compressor = quor.Compressor()
    module, handle = compressor.module, compressor._handle
    block = compressor.compress(values)
    block_array = np.frombuffer(block, dtype=np.uint8)
    out_block, out_values, out_length = ctypes.POINTER(ctypes.c_uint8)(), ctypes.POINTER(ctypes.c_uint32)(), ctypes.c_uint32()
    calls = {
        "none": lambda: None,
        "c-compress": lambda: module.CompressUInt32(handle, values.ctypes.data, values.size,
                                                    ctypes.byref(out_block), ctypes.byref(out_length)),
        "python-compress": lambda: compressor.compress(values),
        "c-decompress": lambda: module.DecompressUInt32(handle, block_array.ctypes.data, block_array.size,
                                                        ctypes.byref(out_values), ctypes.byref(out_length)),
        "python-decompress": lambda: compressor.decompress(block),
    }
    call = calls[mode]
    for _ in range(count):
        call()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--values", type=int, default=1 << 20, help="values a chunk (default 1M)")
    parser.add_argument("--rounds", type=int, default=9, help="timed rounds a figure (default 9)")
    parser.add_argument("--data", type=Path, help="directory that bench/make-data filled")
    parser.add_argument("--calls-only", metavar="MODE", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.calls_only:
        calls_only(args.calls_only, synthetic_data(args.values)["sensor"], args.rounds)
        return
    numcodecs.blosc.set_nthreads(1)
    numcodecs.blosc.use_threads = False

    sets = synthetic_data(args.values)
    if args.data:
        sets.update(file_data(args.values, args.data))
    print(f"{args.values} values a chunk, median of {args.rounds} rounds; quor module {quor.default_module().path}; "
          f"numpy {np.__version__}, numcodecs {numcodecs.__version__}, Python {sys.version.split()[0]}\n")
    print("| data | codec | bytes/value | compress Mv/s | decompress Mv/s |")
    print("|---|---|---:|---:|---:|")
    for name, codec, size, encode, decode in codec_table(sets, args.rounds):
        print(f"| {name} | {codec} | {size:.3f} | {encode:.0f} | {decode:.0f} |")

    print("\nThe Python layer (Compressor.compress / .decompress, which copy the result out of the handle)")
    print("against the library's call on the same handle, alone and followed by a copy of its result to")
    print("fresh memory as a C host that keeps it does; interleaved, medians:\n")
    print("| data | values | direction | library call µs | call + copy µs | Python µs | Python / call "
          "| Python / (call + copy) |")
    print("|---|---:|---|---:|---:|---:|---:|---:|")
    for name in ("sensor", "random"):
        for n, rounds in ((args.values, max(args.rounds, 61)), (1000, 2001)):
            medians, dispatch = overhead(sets[name][:n].copy(), rounds)
            for direction in ("compress", "decompress"):
                c, copy, py = (medians[side + " " + direction] for side in ("c", "c+copy", "python"))
                print(f"| {name} | {n} | {direction} | {c * 1e6:.1f} | {copy * 1e6:.1f} | {py * 1e6:.1f} | "
                      f"{100 * (py / c - 1):+.1f}% | {100 * (py / copy - 1):+.1f}% |")
    print(f"\nctypes adds {dispatch * 1e6:.2f} µs to a call (median of a call that returns at once).")


if __name__ == "__main__":
    main()
