import array

import numpy as np
import pytest
from hypothesis import given
from hypothesis import strategies as st

import quor
from conftest import CLASS_EDGES, example_blocks, from_differences

differences = st.one_of(
    st.sampled_from(CLASS_EDGES).flatmap(lambda d: st.sampled_from([d, -d])),
    st.integers(-2**31, 2**32 - 1),
)
value_arrays = st.builds(from_differences, st.integers(0, 2**32 - 1), st.lists(differences, max_size=400))


@given(value_arrays)
def test_round_trip_arbitrary_values(values):
    block = quor.compress(values)
    assert isinstance(block, bytes)
    restored = quor.decompress(block)
    assert restored.dtype == np.uint32 and restored.ndim == 1
    np.testing.assert_array_equal(restored, values)


@given(value_arrays, st.sampled_from(["<u4", ">u4", "<i4", ">i4"]), st.booleans(), st.booleans())
def test_round_trip_of_every_array_layout(values, dtype, two_dimensional, strided):
    """Other byte orders, signed values, two dimensions (C order) and strided
    views all compress by their values."""
    array_ = values.view(np.int32).astype(dtype) if "i" in dtype else values.astype(dtype)
    if strided:
        array_ = np.repeat(array_, 2)[::2]
    if two_dimensional and values.size % 2 == 0:
        array_ = array_.reshape(2, -1)
    np.testing.assert_array_equal(quor.decompress(quor.compress(array_)), values)


@pytest.mark.parametrize("make", [
    lambda v: array.array("I", v.tolist()),
    lambda v: array.array("i", v.view(np.int32).tolist()),
    lambda v: v.tobytes(),
    lambda v: bytearray(v.tobytes()),
    lambda v: memoryview(v.tobytes()),
    lambda v: memoryview(np.repeat(v, 2))[::2],
    lambda v: np.asfortranarray(v.reshape(2, -1)),
    # Byte arrays are bytes: once refused while bytes of the same length were taken.
    lambda v: v.view(np.uint8),
    lambda v: v.view(np.int8).reshape(4, -1),
    lambda v: np.repeat(v.view(np.uint8), 2)[::2],
    lambda v: array.array("B", v.tobytes()),
], ids=["array-I", "array-i", "bytes", "bytearray", "memoryview", "strided-memoryview", "fortran-order",
        "uint8", "int8-2d", "strided-uint8", "array-B"])
def test_inputs_of_other_kinds(make):
    values = from_differences(7, [1, -16, 3825, 0, 2**31, 5, -2**31])
    np.testing.assert_array_equal(quor.decompress(quor.compress(make(values))), values)
    assert quor.compress(make(values)) == quor.compress(values)


@pytest.mark.parametrize("empty", [np.empty(0, np.uint32), np.empty((0, 3), np.int32), b"", array.array("I")])
def test_empty_input(empty):
    block = quor.compress(empty)
    assert len(block) == 39
    restored = quor.decompress(block)
    assert restored.dtype == np.uint32 and restored.shape == (0,)


@pytest.mark.parametrize("name, values, block", example_blocks(), ids=[b[0] for b in example_blocks()])
def test_blocks_match_the_reference_blocks(name, values, block):
    assert quor.compress(values) == block
    np.testing.assert_array_equal(quor.decompress(block), values)


def test_blocks_match_a_c_host(c_compress):
    rng = np.random.default_rng(20261212)
    edges = np.array(CLASS_EDGES * 4, dtype=np.int64) * np.repeat([1, -1], len(CLASS_EDGES) * 2)
    arrays = [
        from_differences(0, rng.permutation(edges)),
        rng.integers(0, 2**32, 10_000, dtype=np.uint32),
        from_differences(123456, rng.integers(-5000, 5000, (1 << 20) - 1)),
        np.full(777, 42, dtype=np.uint32),
    ]
    for values in arrays:
        assert quor.compress(values) == c_compress(values)


@pytest.mark.parametrize("dtype", ["<u4", ">u4", "<i4", ">i4"])
@pytest.mark.parametrize("layout", ["C", "F", "strided"])
def test_decompress_into_out_of_any_layout_gives_the_values(dtype, layout):
    """out is filled in its values' C order and byte order, as compress read
    them: a Fortran-ordered out once came back transposed, a big-endian one
    byte-swapped."""
    values = from_differences(2**31 - 40, range(-50, 69))
    expected = values.view(np.int32).astype(dtype) if "i" in dtype else values.astype(dtype)
    expected = expected.reshape(10, 12)
    out = np.zeros((10, 24) if layout == "strided" else (10, 12), dtype, order="F" if layout == "F" else "C")
    if layout == "strided":
        out = out[:, ::2]
    assert quor.decompress(quor.compress(expected), out=out) is out
    np.testing.assert_array_equal(out, expected)


@pytest.mark.parametrize("make", [bytearray, lambda n: np.zeros(n, np.uint8), lambda n: np.zeros(n, np.int8),
                                  lambda n: memoryview(bytearray(n))], ids=["bytearray", "uint8", "int8", "memoryview"])
def test_decompress_into_bytes_gives_native_words(make):
    """Byte buffers receive the words in the machine's byte order, the layout
    byte input is read in."""
    values = from_differences(1, range(-50, 49))
    out = make(4 * values.size)
    assert quor.decompress(quor.compress(values), out=out) is out
    assert bytes(out) == values.tobytes()
    assert quor.compress(out) == quor.compress(values)


def test_input_is_not_modified():
    values = from_differences(5, [3, -3, 4000, 0])
    before = values.copy()
    block = bytearray(quor.compress(values))
    block_before = bytes(block)
    quor.decompress(block)
    np.testing.assert_array_equal(values, before)
    assert bytes(block) == block_before


def test_compressor_handle_reuse_and_close():
    values = from_differences(9, [1, 2, 3] * 100)
    with quor.Compressor() as compressor:
        first = compressor.compress(values)
        restored = compressor.decompress(first)
        second = compressor.compress(values[::-1].copy())
        # Results are copies: later calls on the handle leave them alone.
        assert first == quor.compress(values)
        np.testing.assert_array_equal(restored, values)
        np.testing.assert_array_equal(compressor.decompress(second), values[::-1])
    assert compressor.closed
    with pytest.raises(ValueError, match="closed"):
        compressor.compress(values)
    compressor.close()
