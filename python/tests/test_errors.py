import array
import copy
import os
import shutil
import subprocess
import sys

import numpy as np
import pytest
from hypothesis import given
from hypothesis import strategies as st

import quor
from quor.numcodecs import Quor
from conftest import from_differences

SAMPLE = from_differences(1000, [1, -1, 17, -3825, 2**31, 0, 5] * 20)
BLOCK = quor.compress(SAMPLE)


@pytest.mark.parametrize("data, error, message", [
    (np.zeros(4, np.float32), TypeError, "float32"),
    (np.zeros(4, np.int64), TypeError, "int64"),
    (np.zeros(4, np.uint16), TypeError, "uint16"),
    (np.empty(4, object), TypeError, "object"),
    (np.zeros(4, "U1"), TypeError, "<U1"),
    (np.zeros(4, bool), TypeError, "bool"),
    (array.array("h", [1, 2]), TypeError, "int16"),
    (array.array("f", [1.0]), TypeError, "float32"),
    ([1, 2, 3], TypeError, "list"),
    ("abcd", TypeError, "str"),
    (None, TypeError, "NoneType"),
    (b"\x01\x02\x03", ValueError, "3 bytes are not a whole number"),
    (np.zeros(7, np.uint8), ValueError, "7 bytes are not a whole number"),
    (np.zeros((3, 3), np.int8), ValueError, "9 bytes are not a whole number"),
    (np.broadcast_to(np.uint32(7), (quor.MAX_COUNT + 1,)), ValueError, "52377644 values are too many"),
    (memoryview(np.broadcast_to(np.uint8(0), (4 * quor.MAX_COUNT + 4,))), ValueError, "too many"),
])
def test_compress_refuses_bad_input(data, error, message):
    with pytest.raises(error, match=message):
        quor.compress(data)


@pytest.mark.parametrize("block, message", [
    (b"", "0 bytes, shorter than the 8-byte header"),
    (BLOCK[:7], "7 bytes, shorter"),
    (BLOCK[:10], "ends before its table header length"),
    (BLOCK[:30], "table header of 22 bytes runs past the end"),
    (BLOCK[:8] + b"\xff" * (len(BLOCK) - 8), "table header of 4294967295 bytes"),
    (BLOCK[:-8], r"\(\d+ bytes, stating 141 values\): the coded stream is cut short"),
    (BLOCK[:40] + b"\0" * (len(BLOCK) - 40), "code of no class"),
    (BLOCK[:4] + (len(SAMPLE) + 1).to_bytes(4, "little") + BLOCK[8:], "stating 142 values.*another number"),
    (BLOCK[:4] + b"\xff\xff\xff\xff" + BLOCK[8:], "more values than its stream has bits"),
    (memoryview(np.broadcast_to(np.uint8(0), (2**32,))), "more than any block has"),
], ids=["empty", "no-header", "no-table-length", "table-cut", "table-too-long", "stream-cut", "zeros",
        "count-too-high", "count-huge", "over-4-GiB"])
def test_decompress_refuses_malformed_blocks(block, message):
    with pytest.raises(ValueError, match=message):
        quor.decompress(block)


@pytest.mark.parametrize("block", ["text", 12, None, [1, 2]])
def test_decompress_refuses_what_is_not_bytes(block):
    with pytest.raises(TypeError, match="bytes-like"):
        quor.decompress(block)


@given(st.binary(max_size=200))
def test_arbitrary_bytes_never_crash(data):
    for block in (data, BLOCK[:12] + data):
        try:
            values = quor.decompress(block)
        except ValueError:
            continue
        assert values.dtype == np.uint32


@given(st.integers(0, 8 * len(BLOCK) - 1), st.integers(0, len(BLOCK)))
def test_damaged_blocks_decode_or_are_refused(bit, cut):
    damaged = bytearray(BLOCK[:cut] if cut < len(BLOCK) else BLOCK)
    if bit // 8 < len(damaged):
        damaged[bit // 8] ^= 1 << (bit % 8)
    try:
        values = quor.decompress(damaged)
    except ValueError:
        return
    assert values.size == int.from_bytes(bytes(damaged[4:8]), "little")


WORDS = 4 * len(SAMPLE)  # the bytes SAMPLE takes


def read_only(array_):
    array_.setflags(write=False)
    return array_


@pytest.mark.parametrize("out, error, message", [
    (np.zeros(len(SAMPLE) - 1, np.uint32), ValueError, "holds 560 bytes"),
    (np.zeros(len(SAMPLE) + 1, np.uint32), ValueError, "holds 568 bytes"),
    (np.zeros(WORDS - 1, np.uint8), ValueError, "holds 563 bytes"),
    (np.zeros(2 * WORDS, np.uint8)[::2], ValueError, "byte buffer as out must be contiguous"),
    (bytes(WORDS), ValueError, "read-only"),
    (read_only(np.zeros(len(SAMPLE), np.uint32)), ValueError, "read-only"),
    ([0] * len(SAMPLE), TypeError, "got list"),
    # Each of these took the words' bytes: an object array crashed the
    # interpreter, the others were given bit patterns or joined words.
    (np.empty(len(SAMPLE), object), TypeError, "got an array of object"),
    (np.empty(len(SAMPLE) // 2, object), TypeError, "got an array of object"),
    (np.zeros(len(SAMPLE), np.float32), TypeError, "float32"),
    (np.zeros(len(SAMPLE) // 2, np.int64), TypeError, "int64"),
    (np.zeros(len(SAMPLE) // 2, np.uint64), TypeError, "uint64"),
    (np.zeros(2 * len(SAMPLE), np.int16), TypeError, "int16"),
    (array.array("f", bytes(WORDS)), TypeError, "float32"),
    (array.array("d", [0.0] * 70), TypeError, "float64"),
], ids=["too-few", "too-many", "bytes-too-few", "bytes-strided", "read-only-bytes", "read-only",
        "list", "object", "object-as-large", "float32", "int64", "uint64", "int16", "array-f", "array-d"])
@pytest.mark.parametrize("decompress", [quor.decompress, Quor().decode], ids=["decompress", "codec"])
def test_a_wrong_out_is_refused_and_left_alone(decompress, out, error, message):
    before = out.copy() if isinstance(out, np.ndarray) else copy.copy(out)
    with pytest.raises(error, match=message):
        decompress(BLOCK, out=out)
    if isinstance(out, np.ndarray):
        np.testing.assert_array_equal(out, before)
    else:
        assert out == before


def test_the_codec_refuses_an_out_with_no_memory_order():
    """The values API fills a strided out in its values' order; the codec
    restores memory as it lay, which a strided out does not have."""
    out = np.zeros(2 * len(SAMPLE), np.uint32)[::2]
    with pytest.raises(ValueError, match="out must be contiguous"):
        Quor().decode(BLOCK, out=out)
    np.testing.assert_array_equal(quor.decompress(BLOCK, out=out), SAMPLE)


def test_a_refused_block_leaves_out_alone():
    out = np.full(len(SAMPLE), 7, np.uint32)
    with pytest.raises(ValueError):
        quor.decompress(BLOCK[:-8], out=out)
    assert (out == 7).all()


def test_module_named_by_the_caller(tmp_path):
    copy = tmp_path / quor.MODULE_FILE_NAME
    shutil.copy(quor.default_module().path, copy)
    module = quor.Module(copy)
    assert module.path == str(copy) and module.description == quor.DESCRIPTION
    with quor.Compressor(copy) as compressor:
        np.testing.assert_array_equal(compressor.decompress(compressor.compress(SAMPLE)), SAMPLE)
    previous = quor.default_module()
    try:  # the module-level functions move to the new default at their next call
        assert quor.use_module(copy) is quor.default_module()
        np.testing.assert_array_equal(quor.decompress(quor.compress(SAMPLE)), SAMPLE)
        assert quor._compressor._thread_compressor().module.path == str(copy)
    finally:
        quor.use_module(previous)


FOREIGN_LIBRARY = r"""
const char* QuorCompressor_GetGUID(void) { return "00000000-0000-0000-0000-000000000000"; }
const char* QuorCompressor_Description(void) { return "not it"; }
void* QuorCompressor_Create(void) { return 0; }
void QuorCompressor_Delete(void* h) { (void)h; }
unsigned char QuorCompressor_CompressUInt32(void) { return 0; }
unsigned char QuorCompressor_DecompressUInt32(void) { return 0; }
"""


def test_module_errors_name_the_path(tmp_path):
    missing = tmp_path / "nowhere" / quor.MODULE_FILE_NAME
    not_a_library = tmp_path / "text.so"
    not_a_library.write_text("not a library")
    cases = [(missing, "no compressor module at " + str(missing)),
             (not_a_library, "cannot load the compressor module " + str(not_a_library))]
    compiler = shutil.which("cc")
    if compiler and os.name != "nt":
        source = tmp_path / "foreign.c"
        source.write_text(FOREIGN_LIBRARY)
        without_last_error = tmp_path / "without.so"
        subprocess.run([compiler, "-shared", "-fPIC", "-o", str(without_last_error), str(source)], check=True)
        source.write_text(FOREIGN_LIBRARY + "const char* QuorCompressor_GetLastError(void* h) { return h; }\n")
        other_identity = tmp_path / "other.so"
        subprocess.run([compiler, "-shared", "-fPIC", "-o", str(other_identity), str(source)], check=True)
        cases += [(without_last_error, str(without_last_error) + " is not the compressor module: "
                   "it does not export QuorCompressor_GetLastError"),
                  (other_identity, str(other_identity) + " is not the compressor module: it identifies "
                   "itself as '00000000-0000-0000-0000-000000000000'")]
    for path, message in cases:
        with pytest.raises(quor.ModuleError) as caught:
            quor.Compressor(path)
        assert message in str(caught.value)
        assert isinstance(caught.value, OSError)


def test_default_module_missing_names_the_path(tmp_path):
    """Without an installed module, the package says where it looked."""
    script = ("import quor, quor._module as m; m.default_module_path = lambda: {!r}\n"
              "try:\n    quor.compress(b'')\nexcept quor.ModuleError as e:\n    print(e)\n").format(
                  str(tmp_path / quor.MODULE_FILE_NAME))
    output = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True).stdout
    assert output.strip() == f"quor: no compressor module at {tmp_path / quor.MODULE_FILE_NAME}"
