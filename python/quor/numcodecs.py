"""The compressor as a numcodecs codec, for zarr arrays of 4-byte integers:

    import zarr
    from quor.numcodecs import Quor
    z = zarr.open("data.zarr", mode="w", shape=(10_000_000,), chunks=(1_000_000,),
                  dtype="uint32", compressor=Quor())

Importing this module registers the codec under the id "quor"; the package's
"numcodecs.codecs" entry point lets numcodecs.get_codec({"id": "quor"}) (and so
zarr, reading an array's metadata) find it without that import.
"""
from numcodecs.abc import Codec
from numcodecs.registry import register_codec

from ._compressor import _thread_compressor, _words


class Quor(Codec):
    """Compresses chunks of 4-byte integers (uint32 or int32, any shape).

    A chunk's memory is taken as it lies, word by word, so every chunk comes
    back byte for byte; arrays in the machine's byte order compress best.
    Chunks of more than quor.MAX_COUNT values are refused, as are other
    dtypes (TypeError). Each thread works on its own compressor handle.
    """

    codec_id = "quor"

    def encode(self, buf):
        compressor = _thread_compressor()
        return compressor._compress_words(_words(buf, keep_layout=True))

    def decode(self, buf, out=None):
        return _thread_compressor().decompress(buf, out)

    def get_config(self):
        return {"id": self.codec_id}

    def __repr__(self):
        return "Quor()"


register_codec(Quor)
