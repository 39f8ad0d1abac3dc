"""Compressor handles and the conversions between Python buffers and the
32-bit words the library works on."""
import ctypes
import threading

import numpy as np

from ._module import MAX_COUNT, Module, default_module

_MAX_BLOCK_LENGTH = 0xFFFFFFFF
_BYTE_FORMATS = ("B", "b", "c")
_EXPECTED = ("32-bit integers: a numpy uint32 or int32 array, array.array('I') or 'i', "
             "or bytes-like data of whole 32-bit words")

# The library refuses a null values pointer even for zero values; an empty
# array may have none, so empty input points here instead.
_EMPTY = np.zeros(1, dtype=np.uint32)


def _check_count(count):
    if count > MAX_COUNT:
        raise ValueError(f"quor: {count} values are too many for one block (at most {MAX_COUNT}); "
                         "split the array into several blocks")


def _as_ndarray(data):
    """data as a numpy array sharing its memory. Byte buffers (bytes,
    bytearray, memoryview of bytes, ...) become words in the machine's byte
    order."""
    if isinstance(data, np.ndarray):
        return data
    try:
        view = memoryview(data)
    except TypeError:
        raise TypeError(f"quor: expected {_EXPECTED}; got {type(data).__name__}") from None
    if view.format.lstrip("@=") in _BYTE_FORMATS:
        if view.nbytes % 4:
            raise ValueError(f"quor: {view.nbytes} bytes are not a whole number of 32-bit words")
        _check_count(view.nbytes // 4)
        if not view.c_contiguous:
            view = memoryview(view.tobytes())
        return np.frombuffer(view, dtype=np.uint32)
    try:
        return np.asarray(view)
    except (TypeError, ValueError, NotImplementedError):  # a buffer format numpy cannot read
        raise TypeError(f"quor: expected {_EXPECTED}; got a buffer of format {view.format!r}") from None


def _words(data, keep_layout=False):
    """data as a one-dimensional, contiguous array of native uint32 words,
    copied only when it must be.

    By default the values count: an array in the other byte order is
    converted, and a multi-dimensional one taken in C order. With keep_layout
    the memory counts, as for a codec that stores a chunk's bytes: the words
    are taken as they lie in a C- or Fortran-contiguous array."""
    array = _as_ndarray(data)
    dtype = array.dtype
    if dtype.kind not in "iu" or dtype.itemsize != 4:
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


def _block(block):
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


def _block_fault(data):
    """Why the library refused a block of at least 8 bytes, as far as cheap
    checks of its layout tell."""
    length = data.size
    stated = int.from_bytes(data[4:8].tobytes(), "little")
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


def _destination(out, count):
    """The writable, contiguous array behind `out`, checked to hold exactly
    count words."""
    if isinstance(out, np.ndarray):
        array = out
    else:
        try:
            view = memoryview(out)
        except TypeError:
            raise TypeError(f"quor: out must be a writable buffer; got {type(out).__name__}") from None
        array = np.asarray(view)
    if not array.flags.writeable:
        raise ValueError("quor: out is read-only")
    if not (array.flags.c_contiguous or array.flags.f_contiguous):
        raise ValueError("quor: out must be contiguous")
    if array.nbytes != 4 * count:
        raise ValueError(f"quor: out holds {array.nbytes} bytes; the block decodes to {count} values "
                         f"({4 * count} bytes)")
    return array


class Compressor:
    """One compressor handle of the library, with the buffers it keeps
    between calls.

    Calls on one Compressor are serialized by a lock, so sharing one between
    threads is safe but not parallel; for parallel work give each thread its
    own (the module-level compress() and decompress() do so). The library
    releases the interpreter lock while it works.

    `module` is a Module, a path to the module file, or None for the default
    module.
    """

    def __init__(self, module=None):
        if module is None:
            module = default_module()
        elif not isinstance(module, Module):
            module = Module(module)
        self.module = module
        self._lock = threading.Lock()
        self._handle = module.Create()
        if not self._handle:
            raise MemoryError("quor: the library could not create a compressor handle")

    def close(self):
        """Deletes the handle and every buffer it holds. Further calls raise
        ValueError; closing again does nothing."""
        with self._lock:
            handle, self._handle = self._handle, None
            if handle:
                self.module.Delete(handle)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        # Also runs when __init__ failed before the handle existed.
        handle = getattr(self, "_handle", None)
        if handle:
            self._handle = None
            self.module.Delete(handle)

    @property
    def closed(self):
        return not self._handle

    def _open_handle(self):
        if not self._handle:
            raise ValueError("quor: the compressor is closed")
        return self._handle

    def compress(self, data):
        """Compresses 32-bit integers into one block and returns its bytes.

        data: a numpy uint32 or int32 array of any shape (taken in C order),
        array.array('I') or 'i', or bytes-like data whose length is a multiple
        of 4 (words in the machine's byte order). Non-contiguous arrays are
        copied first. At most MAX_COUNT values."""
        return self._compress_words(_words(data))

    def _compress_words(self, words):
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

    def decompress(self, block, out=None):
        """Restores the values of a block.

        Returns a new one-dimensional uint32 array, or, when `out` is given
        (a writable, contiguous buffer of exactly the decoded size, e.g. a
        uint32 or int32 array of any shape), fills it with the words and
        returns it. `out` is left untouched when the block is refused.

        Raises ValueError for a malformed block: shorter than its header, cut
        short, damaged, or not made by this compressor."""
        data = _block(block)
        length = data.size
        if length < 8:
            raise ValueError(f"quor: malformed block: {length} bytes, shorter than the 8-byte header")
        values = ctypes.POINTER(ctypes.c_uint32)()
        count = ctypes.c_uint32()
        with self._lock:
            handle = self._open_handle()
            if not self.module.DecompressUInt32(handle, data.ctypes.data, length,
                                                ctypes.byref(values), ctypes.byref(count)):
                raise ValueError("quor: " + _block_fault(data))
            n = count.value
            # The values live in the handle until its next decompression: copy them out.
            target = np.empty(n, dtype=np.uint32) if out is None else _destination(out, n)
            if n:
                ctypes.memmove(target.ctypes.data, values, 4 * n)
        return target if out is None else out


_local = threading.local()


def _thread_compressor():
    """This thread's own Compressor on the current default module."""
    compressor = getattr(_local, "compressor", None)
    module = default_module()
    if compressor is None or compressor.module is not module:
        compressor = _local.compressor = Compressor(module)
    return compressor


def compress(data):
    """Compresses 32-bit integers into one block (bytes), on this thread's
    own handle. See Compressor.compress."""
    return _thread_compressor().compress(data)


def decompress(block, out=None):
    """Restores the values of a block as a uint32 array, on this thread's own
    handle. See Compressor.decompress."""
    return _thread_compressor().decompress(block, out)
