"""Lossless compression of arrays of 32-bit integers.

    >>> import numpy as np, quor
    >>> values = np.arange(1000, dtype=np.uint32) * 3
    >>> block = quor.compress(values)          # bytes
    >>> restored = quor.decompress(block)      # numpy uint32 array
    >>> bool((restored == values).all())
    True

The work is done by the compressor module, a shared library (a DLL on
Windows) installed inside this package and loaded with ctypes;
quor.use_module(path) loads another copy instead. quor.numcodecs.Quor is the
codec for numcodecs and zarr.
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
