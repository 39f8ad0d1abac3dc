"""The compressor as a numcodecs codec, for zarr arrays of 4-byte integers:

    import zarr
    from quor.numcodecs import Quor
    z = zarr.open("data.zarr", mode="w", shape=(10_000_000,), chunks=(1_000_000,),
                  dtype="uint32", compressor=Quor())

Importing this module registers the codec under the id "quor"; the package's
"numcodecs.codecs" entry point lets numcodecs.get_codec({"id": "quor"}) (and so
zarr, reading an array's metadata) find it without that import.
"""
from __future__ import annotations

from typing import Any, Dict, Optional

from numcodecs.abc import Codec
from numcodecs.registry import register_codec

from ._compressor import Buffer, _thread_compressor, _words
from ._module import MAX_COUNT

#: The largest chunk one block holds, in bytes.
MAX_BUFFER_SIZE = 4 * MAX_COUNT


def _largest_block(count: int) -> int:
    """The most bytes a block of count values takes."""
    return 43 + (41 * count + 7) // 8


class Quor(Codec):
    """Compresses chunks of 4-byte integers (uint32 or int32, any shape,
    either byte order) into one block each.

    A chunk's memory is taken as it lies, word by word (C- or Fortran-ordered,
    strided chunks in C order), and decode restores it byte for byte; arrays in
    the machine's byte order compress best. Byte data (bytes-like, uint8 or
    int8 arrays) is taken as native 32-bit words and must be whole words.
    Other dtypes, object arrays included, are refused with TypeError; chunks
    larger than max_buffer_size bytes with ValueError. Each thread works on
    its own compressor handle, and the codec pickles (for Dask workers) as its
    configuration.

        >>> import numpy as np
        >>> from quor.numcodecs import Quor
        >>> codec = Quor()
        >>> chunk = np.arange(6, dtype=np.int32).reshape(2, 3)
        >>> out = np.empty_like(chunk)
        >>> codec.decode(codec.encode(chunk), out=out).tolist()
        [[0, 1, 2], [3, 4, 5]]
    """

    codec_id = "quor"

    #: Largest chunk, in bytes, that encode accepts and decode restores; at
    #: most (and by default) 4 * quor.MAX_COUNT, the most one block holds.
    #: Set it lower on an instance to bound what decoding may allocate.
    max_buffer_size: int = MAX_BUFFER_SIZE

    def _max_count(self) -> int:
        return min(self.max_buffer_size, MAX_BUFFER_SIZE) // 4

    def encode(self, buf: Buffer) -> bytes:
        """Compresses a chunk into one block (bytes).

        Raises TypeError for a chunk of another dtype, ValueError for one of
        more than max_buffer_size bytes or of bytes that are not whole words."""
        words = _words(buf, keep_layout=True)
        if 4 * words.size > self.max_buffer_size:
            raise ValueError(f"quor: a chunk of {4 * words.size} bytes is larger than the codec's "
                             f"max_buffer_size ({self.max_buffer_size})")
        return _thread_compressor()._compress_words(words)

    def decode(self, buf: Buffer, out: Optional[Buffer] = None) -> Any:
        """Restores a chunk from its block.

        Returns a new one-dimensional uint32 array of the chunk's words, or,
        with `out`, writes the words into out's memory as they lay in the
        chunk and returns out. `out` is a writable uint32 or int32 array of
        the chunk's size (C- or Fortran-contiguous, either byte order: its
        memory is filled as the chunk's was), or a writable contiguous byte
        buffer (bytearray, uint8 or int8 array) of 4 bytes a value.

        Raises ValueError for a malformed block, one stating more values than
        max_buffer_size allows, or an `out` of the wrong size, read-only or
        not contiguous; TypeError for an `out` of another dtype (object arrays
        included)."""
        max_count = self._max_count()
        try:
            length = memoryview(buf).nbytes
        except TypeError:
            length = 0  # not a buffer: decompression says so
        if length > _largest_block(max_count):
            raise ValueError(f"quor: a block of {length} bytes is longer than any block of at most "
                             f"max_buffer_size ({self.max_buffer_size}) bytes of values")
        return _thread_compressor()._decompress(buf, out, keep_layout=True, max_count=max_count)

    def get_config(self) -> Dict[str, str]:
        """{"id": "quor"}: the codec has no parameters."""
        return {"id": self.codec_id}

    def __repr__(self) -> str:
        return "Quor()"


register_codec(Quor)
