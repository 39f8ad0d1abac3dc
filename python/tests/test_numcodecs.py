import shutil
import subprocess
import sys
from pathlib import Path

import numcodecs
import numpy as np
import pytest
import zarr
from numcodecs.tests import common

import quor
from quor.numcodecs import Quor
from conftest import from_differences

VALUES = from_differences(50_000, np.random.default_rng(7).integers(-300, 300, 11_999))


def test_codec_is_found_by_id_through_its_entry_point():
    """A fresh interpreter that never imported quor finds the codec through
    the installed package's entry point."""
    script = ("import numcodecs, sys\n"
              "codec = numcodecs.get_codec({'id': 'quor'})\n"
              "assert 'quor' not in sys.modules or type(codec).__module__ == 'quor.numcodecs'\n"
              "print(type(codec).__module__, type(codec).__name__, codec.get_config())\n")
    output = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True).stdout
    assert output.split("\n")[0] == "quor.numcodecs Quor {'id': 'quor'}"


def test_codec_config_round_trip():
    codec = numcodecs.get_codec(Quor().get_config())
    assert isinstance(codec, Quor) and codec == Quor() and repr(codec) == "Quor()"


@pytest.mark.parametrize("chunk", [
    VALUES,
    VALUES.view(np.int32).reshape(100, 120),
    np.asfortranarray(VALUES.reshape(100, 120)),
    VALUES.astype(">u4"),
    VALUES[::3],
    VALUES.astype(">u4")[::3],
    np.empty(0, np.int32),
])
def test_codec_returns_every_chunk_byte_for_byte(chunk):
    codec = Quor()
    encoded = codec.encode(chunk)
    decoded = codec.decode(encoded)
    layout = chunk if chunk.flags.c_contiguous or chunk.flags.f_contiguous else np.ascontiguousarray(chunk)
    assert bytes(decoded) == bytes(layout.reshape(-1, order="A").view(np.uint8))
    out = np.empty_like(layout)
    assert codec.decode(encoded, out=out) is out
    np.testing.assert_array_equal(out, chunk)


@pytest.mark.parametrize("dtype", ["float32", "int64", "uint16", "float64"])
def test_codec_refuses_other_dtypes(dtype):
    with pytest.raises(TypeError, match=dtype):
        Quor().encode(np.zeros(8, dtype))


@pytest.mark.parametrize("dtype, order", [("uint32", "C"), ("int32", "C"), ("int32", "F"), (">u4", "C")])
def test_zarr_array_written_and_read_back(tmp_path, dtype, order):
    data = VALUES.astype(np.int64).astype(dtype).reshape(120, 100)
    path = str(tmp_path / "values.zarr")
    z = zarr.open(path, mode="w", shape=data.shape, chunks=(50, 30), dtype=dtype, order=order,
                  compressor=Quor())
    z[:] = data
    z[7:9, 3] = [0, -1 if dtype == "int32" else 2**32 - 1]
    data[7:9, 3] = z[7:9, 3]

    reopened = zarr.open(path, mode="r")  # the codec comes from the stored metadata
    assert reopened.compressor == Quor()
    np.testing.assert_array_equal(reopened[:], data)
    np.testing.assert_array_equal(reopened[55:101, 31:77], data[55:101, 31:77])
    # Whole chunks go straight into the destination through decode(out=...).
    np.testing.assert_array_equal(reopened[50:100, 30:60], data[50:100, 30:60])


def test_zarr_refuses_float_arrays_with_the_codec(tmp_path):
    z = zarr.open(str(tmp_path / "f.zarr"), mode="w", shape=(10,), chunks=(5,), dtype="float32",
                  compressor=Quor())
    with pytest.raises(TypeError, match="float32"):
        z[:] = np.ones(10, np.float32)


# ---- numcodecs' own checks ------------------------------------------------------------------
# The checks numcodecs holds its codecs to, where they apply to a codec of
# 4-byte integers: the shapes and orders of its own test arrays.

RNG = np.random.default_rng(11)
NUMCODECS_ARRAYS = [
    np.arange(1000, dtype="i4"),
    np.arange(1000, dtype="u4").reshape(100, 10),
    RNG.integers(0, 2**25, 1000, dtype="u4").reshape(100, 10, order="F"),
    RNG.integers(-2**31, 2**31, 1000, dtype="i4").reshape(10, 10, 10, order="F"),
    np.arange(1000, dtype=">i4").reshape(10, 100),
    RNG.integers(0, 2**32, 1000, dtype="u4").view("i4"),
    np.zeros(0, "u4"),
]
FIXTURE = Path(__file__).parent / "fixture"


@pytest.mark.parametrize("arr", NUMCODECS_ARRAYS, ids=lambda a: f"{a.dtype.str}{a.shape}{'F' if a.ndim > 1 and a.flags.f_contiguous else ''}")
def test_numcodecs_encode_decode(arr):
    common.check_encode_decode(arr, Quor())


def test_numcodecs_config_and_object_buffers():
    common.check_config(Quor())
    common.check_err_encode_object_buffer(Quor())
    # numcodecs' own version encodes int64 first, which this codec refuses.
    encoded = Quor().encode(np.arange(10, dtype="i4"))
    with pytest.raises(TypeError, match="object"):
        Quor().decode(encoded, out=np.empty(10, dtype=object))


def test_numcodecs_backwards_compatibility(tmp_path, monkeypatch):
    """Blocks kept in the repository (tests/fixture/quor: arrays, the codec's
    configuration, their encodings) still decode byte for byte. numcodecs'
    check works in ./fixture and removes that folder when done, so it runs on
    a copy."""
    shutil.copytree(FIXTURE, tmp_path / "fixture")
    monkeypatch.chdir(tmp_path)
    arrays = [np.load(p) for p in sorted((FIXTURE / "quor").glob("array.*.npy"))]
    assert len(arrays) == 7
    common.check_backwards_compatibility(Quor.codec_id, arrays, [Quor()])
    # Blocks never change: encoding the arrays again gives the same bytes.
    for i, arr in enumerate(arrays):
        assert Quor().encode(arr) == (FIXTURE / "quor" / "codec.00" / f"encoded.{i:02d}.dat").read_bytes()


@pytest.mark.parametrize("max_buffer_size", [4, 64, 1024])
def test_max_buffer_size(max_buffer_size):
    """As numcodecs' compressors do: chunks up to max_buffer_size bytes pass,
    larger ones are refused both ways with ValueError."""
    codec = Quor()
    codec.max_buffer_size = max_buffer_size
    words = max_buffer_size // 4
    fits = codec.encode(np.arange(words, dtype="u4"))
    np.testing.assert_array_equal(codec.decode(fits), np.arange(words))
    for too_large in (np.zeros(words + 1, "u4"), np.zeros(2 * words, "i4"), bytes(max_buffer_size + 4),
                      np.zeros(max_buffer_size + 4, np.uint8)):
        with pytest.raises(ValueError, match="max_buffer_size"):
            codec.encode(too_large)
        with pytest.raises(ValueError, match="max_buffer_size"):
            codec.decode(Quor().encode(too_large))
    # Nor may an arbitrary buffer longer than any block of that size reach the library.
    with pytest.raises(ValueError, match="longer than any block"):
        codec.decode(bytes(50 + max_buffer_size * 2))
    assert Quor.max_buffer_size == 4 * quor.MAX_COUNT
