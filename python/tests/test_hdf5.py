"""The HDF5 filter through h5py: chunks stored as blocks, for every 4-byte
integer type and chunk shape; other types refused when a dataset is created;
foreign or damaged chunks a read error; the plugin found by a program that
only has HDF5_PLUGIN_PATH."""
import os
import subprocess
import sys

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import quor

h5py = pytest.importorskip("h5py")
try:
    import quor.hdf5 as qh5
except FileNotFoundError as error:  # installed without the plugin
    pytest.skip(str(error), allow_module_level=True)

from conftest import from_differences

RNG = np.random.default_rng(19)
WALK = from_differences(2**31 - 500, RNG.integers(-40, 41, 60 * 70 * 3 - 1))


def typed(values, dtype):
    return values.view(np.int32).astype(dtype) if "i" in dtype else values.astype(dtype)


@pytest.mark.parametrize("dtype", ["<u4", ">u4", "<i4", ">i4"])
@pytest.mark.parametrize("shape, chunks", [
    ((12600,), (1000,)),        # a partial last chunk
    ((12600,), (12600,)),       # one chunk
    ((60, 210), (16, 50)),      # partial chunks along both edges
    ((60, 70, 3), (25, 35, 2)),
    ((60, 210), (1, 210)),
], ids=["1d-edge", "1d-one", "2d-edges", "3d", "rows"])
def test_datasets_round_trip_with_every_chunk_a_block(tmp_path, dtype, shape, chunks):
    values = typed(WALK, dtype).reshape(shape)
    path = tmp_path / "values.h5"
    with h5py.File(path, "w") as f:
        f.create_dataset("v", data=values, chunks=chunks, compression=qh5.Quor())
    with h5py.File(path, "r") as f:
        d = f["v"]
        assert d.dtype == values.dtype and d.chunks == chunks
        np.testing.assert_array_equal(d[:], values)
        np.testing.assert_array_equal(d[3:40, ...], values[3:40, ...])
        # Edge chunks are stored whole, so that is what the filter saves on.
        chunk_count = np.prod([-(-n // c) for n, c in zip(shape, chunks)])
        assert d.id.get_storage_size() < 0.7 * chunk_count * np.prod(chunks) * 4
        # The first chunk is a block of the chunk's values in native order.
        mask, block = d.id.read_direct_chunk((0,) * d.ndim)
        assert mask == 0
        expected = values[tuple(slice(0, c) for c in chunks)].astype(values.dtype.newbyteorder("="))
        np.testing.assert_array_equal(quor.decompress(block).view(expected.dtype), expected.reshape(-1))


def test_keyword_arguments_as_other_filters_give_them(tmp_path):
    assert dict(qh5.Quor()) == {"compression": qh5.FILTER_ID, "compression_opts": ()}
    assert h5py.h5z.filter_avail(qh5.FILTER_ID)
    with h5py.File(tmp_path / "k.h5", "w") as f:
        d = f.create_dataset("v", data=WALK, chunks=(4096,), **qh5.Quor())
        big_endian, signed, count = d.id.get_create_plist().get_filter_by_id(qh5.FILTER_ID)[1][1:]
        assert (big_endian, signed, count) == (0, 0, 4096)
        d = f.create_dataset("w", data=WALK.astype(">i4"), chunks=(64,), fletcher32=True, **qh5.Quor())
        assert d.id.get_create_plist().get_filter_by_id(qh5.FILTER_ID)[1][1:] == (1, 1, 64)
        np.testing.assert_array_equal(d[:], WALK.astype(">i4"))


@pytest.mark.parametrize("dtype, shape, chunks, message", [
    ("f4", (100,), (10,), "4-byte floating-point"),
    ("f8", (100,), (10,), "8-byte floating-point"),
    ("i8", (100,), (10,), "8-byte integer"),
    ("u2", (100,), (10,), "2-byte integer"),
    ("u1", (100,), (10,), "1-byte integer"),
    ("S4", (100,), (10,), "4-byte string"),
    ([("a", "<i2"), ("b", "<i2")], (100,), (10,), "4-byte compound"),
    ("u4", (quor.MAX_COUNT + 1,), (quor.MAX_COUNT + 1,), "more values than one block can"),
])
def test_other_types_are_refused_when_the_dataset_is_created(tmp_path, dtype, shape, chunks, message):
    with h5py.File(tmp_path / "refused.h5", "w") as f:
        with pytest.raises(ValueError, match="quor: .*" + message):
            f.create_dataset("v", shape=shape, dtype=dtype, chunks=chunks, compression=qh5.Quor())
        assert "v" not in f


@pytest.mark.parametrize("fault", [
    lambda block: block[:len(block) // 2],
    lambda block: block[:7],
    lambda block: block[:8],
    lambda block: bytes(len(block)),
    lambda block: RNG.integers(0, 256, len(block), dtype=np.uint8).tobytes(),
    lambda block: quor.compress(np.arange(999, dtype=np.uint32)),   # a block of another chunk size
    lambda block: quor.compress(np.arange(1001, dtype=np.uint32)),
], ids=["half", "no-header", "header-only", "zeros", "random", "fewer-values", "more-values"])
def test_a_foreign_or_damaged_chunk_is_a_read_error(tmp_path, fault):
    path = tmp_path / "damaged.h5"
    with h5py.File(path, "w") as f:
        d = f.create_dataset("v", data=WALK[:4000], chunks=(1000,), **qh5.Quor())
        _, block = d.id.read_direct_chunk((1000,))
        d.id.write_direct_chunk((1000,), fault(block))
    with h5py.File(path, "r") as f:
        np.testing.assert_array_equal(f["v"][:1000], WALK[:1000])
        with pytest.raises(OSError, match="quor: a chunk"):
            f["v"][:]


@settings(max_examples=60)
@given(st.integers(0, 200), st.binary(min_size=1, max_size=120))
def test_arbitrary_chunk_bytes_are_refused_or_read_as_the_library_reads_them(tmp_path_factory, keep, tail):
    """Whatever a chunk holds, reading it is an error or gives exactly the
    values the library restores from those bytes: never a crash."""
    path = tmp_path_factory.mktemp("arbitrary") / "a.h5"
    chunk = WALK[:50]
    stored = quor.compress(chunk)[:keep] + tail
    with h5py.File(path, "w") as f:
        d = f.create_dataset("v", data=chunk, chunks=(50,), **qh5.Quor())
        d.id.write_direct_chunk((0,), stored)
    with h5py.File(path, "r") as f:
        try:
            values = f["v"][:]
        except OSError as error:
            assert "quor: a chunk" in str(error)
            return
    np.testing.assert_array_equal(values, quor.decompress(stored))


def test_a_program_that_never_imports_quor_reads_the_file(tmp_path):
    """HDF5_PLUGIN_PATH alone: h5py finds the plugin beside the package."""
    path = tmp_path / "values.h5"
    with h5py.File(path, "w") as f:
        f.create_dataset("v", data=WALK.reshape(60, -1).astype(">i4"), chunks=(7, 100), **qh5.Quor())
    script = ("import sys, h5py, numpy\n"
              "with h5py.File(sys.argv[1], 'r') as f:\n"
              "    v = f['v'][:]\n"
              "assert 'quor' not in sys.modules\n"
              "print(v.dtype.str, v.shape, int(v.astype(numpy.int64).sum()))\n")
    env = dict(os.environ, HDF5_PLUGIN_PATH=subprocess.run(
        [sys.executable, "-m", "quor.hdf5"], capture_output=True, text=True, check=True).stdout.strip())
    output = subprocess.run([sys.executable, "-c", script, str(path)], env=env, capture_output=True,
                            text=True, check=True).stdout
    expected = WALK.reshape(60, -1).view(np.int32).astype(np.int64).sum()
    assert output.split() == [">i4", "(60,", "210)", str(expected)]
