"""Lossless compression of arrays of 32-bit integers.

    >>> import numpy as np, quor
    >>> values = np.arange(1000, dtype=np.uint32) * 3
    >>> block = quor.compress(values)          # bytes
    >>> restored = quor.decompress(block)      # numpy uint32 array
    >>> bool((restored == values).all())
    True

    >>> out = np.empty((10, 100), dtype=">i4", order="F")   # any byte or memory order
    >>> bool((quor.decompress(block, out=out) == values.reshape(10, 100)).all())
    True

compress() takes uint32 or int32 arrays (their values, in C order) or byte
data (bytes-like, uint8 or int8 arrays: whole words in the machine's byte
order); decompress() fills `out` in its values' C order, or a byte buffer with
native words. Anything else is refused with TypeError or ValueError.

The work is done by the compressor module, a shared library (a DLL on
Windows) installed inside this package and loaded with ctypes;
quor.use_module(path) loads another copy instead.

    quor.numcodecs.Quor   the codec for numcodecs, zarr, Dask and xarray
    quor.hdf5             the HDF5 filter for h5py (and HDF5_PLUGIN_PATH)
"""
from importlib import metadata as _metadata

from ._compressor import Compressor, compress, decompress
from ._module import (DESCRIPTION, IDENTITY, MAX_COUNT, MODULE_FILE_NAME, Module, ModuleError,
                      default_module, use_module)

try:
    __version__ = _metadata.version("quor")
except _metadata.PackageNotFoundError:  # imported from a source tree
    __version__ = "unknown"

__all__ = ["Compressor", "compress", "decompress", "Module", "ModuleError", "default_module", "use_module",
           "IDENTITY", "DESCRIPTION", "MAX_COUNT", "MODULE_FILE_NAME"]
