"""Compressor handles and the conversions between Python buffers and the
32-bit words the library works on.

Two views of the same data meet here. The values view (compress() and
decompress()) works on integers: an array in the other byte order or in
Fortran order is read, and written, in its values' logical C order. The
memory view (the numcodecs codec, which stores a chunk's bytes) takes the
words as they lie in memory and puts them back the same way.

Byte data (bytes, bytearray, memoryviews and array.array of single bytes,
NumPy uint8 and int8 arrays) is the same in both views: whole 32-bit words in
the machine's byte order, the bytes taken in C order.
"""
from __future__ import annotations

import ctypes
import os
import threading
from typing import Any, Optional, Tuple, Union

import numpy as np

from ._module import MAX_COUNT, Module, default_module

#: Anything the buffer protocol exports: bytes, bytearray, memoryview,
#: array.array, NumPy arrays.
Buffer = Any

_MAX_BLOCK_LENGTH = 0xFFFFFFFF
_BYTE_DTYPES = ("u1", "i1", "S1")  # S1: numpy's reading of format "c"
_EXPECTED = ("32-bit integers: a numpy uint32 or int32 array, array.array('I') or 'i', "
             "or byte data (bytes-like, or a uint8 or int8 array) of whole 32-bit words")
_EXPECTED_OUT = ("out must be a writable numpy uint32 or int32 array, or a writable byte buffer "
                 "(bytearray, or a uint8 or int8 array) of whole 32-bit words")

# The library refuses a null values pointer even for zero values; an empty
# array may have none, so empty input points here instead.
_EMPTY = np.zeros(1, dtype=np.uint32)


def _check_count(count: int) -> None:
    if count > MAX_COUNT:
        raise ValueError(f"quor: {count} values are too many for one block (at most {MAX_COUNT}); "
                         "split the array into several blocks")


def _is_bytes_dtype(dtype: np.dtype) -> bool:
    return dtype.str[1:] in _BYTE_DTYPES


def _is_word_dtype(dtype: np.dtype) -> bool:
    return dtype.kind in "iu" and dtype.itemsize == 4


def _as_ndarray(data: Buffer) -> np.ndarray:
    """data as a numpy array sharing its memory where it can; byte buffers
    become uint8 arrays."""
    if isinstance(data, np.ndarray):
        return data
    try:
        view = memoryview(data)
    except TypeError:
        raise TypeError(f"quor: expected {_EXPECTED}; got {type(data).__name__}") from None
    try:
        return np.asarray(view)
    except (TypeError, ValueError, NotImplementedError):  # a buffer format numpy cannot read
        raise TypeError(f"quor: expected {_EXPECTED}; got a buffer of format {view.format!r}") from None


def _byte_words(array: np.ndarray, keep_layout: bool) -> np.ndarray:
    """The native words in a byte array's bytes."""
    if array.size % 4:
        raise ValueError(f"quor: {array.size} bytes are not a whole number of 32-bit words")
    _check_count(array.size // 4)
    if keep_layout and (array.flags.c_contiguous or array.flags.f_contiguous):
        flat = array.reshape(-1, order="A")
    else:
        flat = np.ascontiguousarray(array).reshape(-1)
    return flat.view(np.uint32)


def _words(data: Buffer, keep_layout: bool = False) -> np.ndarray:
    """data as a one-dimensional, contiguous array of native uint32 words,
    copied only when it must be.

    By default the values count: an array in the other byte order is
    converted, and a multi-dimensional one taken in C order. With keep_layout
    the memory counts, as for a codec that stores a chunk's bytes: the words
    are taken as they lie in a C- or Fortran-contiguous array."""
    array = _as_ndarray(data)
    dtype = array.dtype
    if _is_bytes_dtype(dtype):
        return _byte_words(array, keep_layout)
    if not _is_word_dtype(dtype):
        raise TypeError(f"quor: expected {_EXPECTED}; got an array of {dtype}")
    _check_count(array.size)
    if keep_layout:
        if not (array.flags.c_contiguous or array.flags.f_contiguous):
            array = np.ascontiguousarray(array)
        array = array.reshape(-1, order="A")
    elif dtype.isnative:
        array = np.ascontiguousarray(array).reshape(-1)
    else:
        array = array.astype(dtype.newbyteorder("="), order="C").reshape(-1)
    return array.view(np.uint32)


def _block(block: Buffer) -> np.ndarray:
    """block as a contiguous uint8 array sharing its memory where it can."""
    try:
        view = memoryview(block)
    except TypeError:
        raise TypeError(f"quor: a block is bytes-like data; got {type(block).__name__}") from None
    if view.nbytes > _MAX_BLOCK_LENGTH:
        raise ValueError(f"quor: malformed block: {view.nbytes} bytes, more than any block has")
    if not view.c_contiguous:
        view = memoryview(view.tobytes())
    return np.frombuffer(view, dtype=np.uint8)


def _stated_count(data: np.ndarray) -> int:
    """The number of values a block's header states (bytes 4 to 7, least
    significant first); the block is at least 8 bytes long."""
    return int.from_bytes(data[4:8].tobytes(), "little")


def _block_fault(data: np.ndarray) -> str:
    """Why the library refused a block of at least 8 bytes, as far as cheap
    checks of its layout tell."""
    length = data.size
    stated = _stated_count(data)
    where = f"malformed block ({length} bytes, stating {stated} values)"
    if length < 12:
        return f"{where}: it ends before its table header length"
    table = int.from_bytes(data[8:12].tobytes(), "big")
    if table > length - 12:
        return f"{where}: its table header of {table} bytes runs past the end"
    if stated > 8 * (length - 8):
        return f"{where}: more values than its stream has bits"
    # The library answers only yes or no, and says no as well when memory
    # runs out for the values.
    return (f"{where}: the coded stream is cut short, holds a code of no class, or holds another "
            f"number of values than stated (damaged, or not a block of this compressor); or no memory "
            f"for {stated} values")


def _destination(out: Buffer, keep_layout: bool) -> Tuple[np.ndarray, bool]:
    """The array behind `out`, checked to be something the values can be
    written into, and whether its memory takes the native words as they come
    (so that one copy fills it)."""
    if isinstance(out, np.ndarray):
        array = out
    else:
        try:
            view = memoryview(out)
        except TypeError:
            raise TypeError(f"quor: {_EXPECTED_OUT}; got {type(out).__name__}") from None
        try:
            array = np.asarray(view)
        except (TypeError, ValueError, NotImplementedError):
            raise TypeError(f"quor: {_EXPECTED_OUT}; got a buffer of format {view.format!r}") from None
    dtype = array.dtype
    if _is_bytes_dtype(dtype):
        if not array.flags.c_contiguous:
            raise ValueError("quor: a byte buffer as out must be contiguous")
        direct = True
    elif _is_word_dtype(dtype):
        if keep_layout:
            # The codec restores memory as it lay; memory that is not one
            # piece has no such order.
            if not (array.flags.c_contiguous or array.flags.f_contiguous):
                raise ValueError("quor: out must be contiguous")
            direct = True
        else:
            direct = dtype.isnative and array.flags.c_contiguous
    else:
        raise TypeError(f"quor: {_EXPECTED_OUT}; got an array of {dtype}")
    if not array.flags.writeable:
        raise ValueError("quor: out is read-only")
    return array, direct


def _fill(array: np.ndarray, direct: bool, values: int, count: int) -> None:
    """Writes count native words at address `values` into array: a plain copy
    when direct, else through numpy in the array's logical C order and byte
    order."""
    if array.nbytes != 4 * count:
        raise ValueError(f"quor: out holds {array.nbytes} bytes; the block decodes to {count} values "
                         f"({4 * count} bytes)")
    if not count:
        return
    if direct:
        ctypes.memmove(array.ctypes.data, values, 4 * count)
        return
    words = np.ctypeslib.as_array(ctypes.cast(values, ctypes.POINTER(ctypes.c_uint32)), shape=(count,))
    source = words.view(array.dtype.newbyteorder("=")).reshape(array.shape)
    np.copyto(array, source, casting="equiv")


class Compressor:
    """One compressor handle of the library, with the buffers it keeps
    between calls.

    Calls on one Compressor are serialized by a lock, so sharing one between
    threads is safe but not parallel; for parallel work give each thread its
    own (the module-level compress() and decompress() do so). The library
    releases the interpreter lock while it works.

    `module` is a Module, a path to the module file, or None for the default
    module.

        >>> import numpy as np, quor
        >>> with quor.Compressor() as c:
        ...     block = c.compress(np.arange(5, dtype=np.uint32))
        ...     c.decompress(block).tolist()
        [0, 1, 2, 3, 4]
    """

    def __init__(self, module: Union[Module, str, "os.PathLike[str]", None] = None) -> None:
        if module is None:
            module = default_module()
        elif not isinstance(module, Module):
            module = Module(module)
        self.module: Module = module
        self._lock = threading.Lock()
        self._handle: Optional[int] = module.Create()
        if not self._handle:
            raise MemoryError("quor: the library could not create a compressor handle")

    def close(self) -> None:
        """Deletes the handle and every buffer it holds. Further calls raise
        ValueError; closing again does nothing."""
        with self._lock:
            handle, self._handle = self._handle, None
            if handle:
                self.module.Delete(handle)

    def __enter__(self) -> "Compressor":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        # Also runs when __init__ failed before the handle existed.
        handle = getattr(self, "_handle", None)
        if handle:
            self._handle = None
            self.module.Delete(handle)

    @property
    def closed(self) -> bool:
        """Whether close() has run."""
        return not self._handle

    def _open_handle(self) -> int:
        if not self._handle:
            raise ValueError("quor: the compressor is closed")
        return self._handle

    def compress(self, data: Buffer) -> bytes:
        """Compresses 32-bit integers into one block and returns its bytes.

        data: a numpy uint32 or int32 array of any shape and byte order (its
        values taken in C order), array.array('I') or 'i', or byte data:
        bytes-like data, or a uint8 or int8 array, whose length is a multiple
        of 4, taken as words in the machine's byte order. Strided or
        non-native arrays are copied first. At most MAX_COUNT values.

        Raises TypeError for any other type or dtype, ValueError for too many
        values or bytes that are not whole words."""
        return self._compress_words(_words(data))

    def _compress_words(self, words: np.ndarray) -> bytes:
        count = words.size
        values = words.ctypes.data if count else _EMPTY.ctypes.data
        block = ctypes.POINTER(ctypes.c_uint8)()
        length = ctypes.c_uint32()
        with self._lock:
            handle = self._open_handle()
            if not self.module.CompressUInt32(handle, values, count, ctypes.byref(block), ctypes.byref(length)):
                text = self.module.GetLastError(handle).decode("ascii", "replace")
                if text.endswith(": OK"):  # arguments accepted, then no memory
                    raise MemoryError(f"quor: out of memory compressing {count} values")
                raise ValueError(f"quor: {text}")
            # The block lives in the handle until its next compression: copy it out.
            return ctypes.string_at(block, length.value)

    def decompress(self, block: Buffer, out: Optional[Buffer] = None) -> Any:
        """Restores the values of a block.

        Returns a new one-dimensional uint32 array. With `out`, fills it and
        returns it instead: `out` is a writable numpy uint32 or int32 array of
        exactly the decoded number of values, of any shape, byte order and
        memory order (filled in its values' C order, so that
        decompress(compress(a), out=b) makes b equal to a for b of a's shape),
        or a writable contiguous byte buffer (bytearray, a uint8 or int8 array)
        of 4 bytes a value, which receives the words in the machine's byte
        order. `out` is left untouched when anything is refused.

        Raises ValueError for a malformed block (shorter than its header, cut
        short, damaged, or not made by this compressor) or an `out` of the
        wrong size, read-only or (a byte buffer) not contiguous; TypeError for
        an `out` of another type or dtype (object arrays included)."""
        return self._decompress(block, out, keep_layout=False)

    def _decompress(self, block: Buffer, out: Optional[Buffer], keep_layout: bool,
                    max_count: Optional[int] = None) -> Any:
        data = _block(block)
        length = data.size
        if length < 8:
            raise ValueError(f"quor: malformed block: {length} bytes, shorter than the 8-byte header")
        if max_count is not None and _stated_count(data) > max_count:
            raise ValueError(f"quor: the block states {_stated_count(data)} values, more than the "
                             f"{max_count} this codec's max_buffer_size allows")
        target, direct = (None, True) if out is None else _destination(out, keep_layout)
        values = ctypes.POINTER(ctypes.c_uint32)()
        count = ctypes.c_uint32()
        with self._lock:
            handle = self._open_handle()
            if not self.module.DecompressUInt32(handle, data.ctypes.data, length,
                                                ctypes.byref(values), ctypes.byref(count)):
                raise ValueError("quor: " + _block_fault(data))
            n = count.value
            if target is None:
                target = np.empty(n, dtype=np.uint32)
            # The values live in the handle until its next decompression: copy them out.
            _fill(target, direct, ctypes.cast(values, ctypes.c_void_p).value or 0, n)
        return target if out is None else out


_local = threading.local()


def _thread_compressor() -> Compressor:
    """This thread's own Compressor on the current default module."""
    compressor = getattr(_local, "compressor", None)
    module = default_module()
    if compressor is None or compressor.module is not module:
        compressor = _local.compressor = Compressor(module)
    return compressor


def compress(data: Buffer) -> bytes:
    """Compresses 32-bit integers into one block (bytes), on this thread's
    own handle.

        >>> import numpy as np, quor
        >>> block = quor.compress(np.array([7, 8, 9], dtype=np.uint32))
        >>> quor.decompress(block).tolist()
        [7, 8, 9]

    See Compressor.compress for what `data` may be and what is refused."""
    return _thread_compressor().compress(data)


def decompress(block: Buffer, out: Optional[Buffer] = None) -> Any:
    """Restores the values of a block as a new uint32 array, or into `out`,
    on this thread's own handle. See Compressor.decompress."""
    return _thread_compressor().decompress(block, out)
