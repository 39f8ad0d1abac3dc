"""The quor HDF5 filter for h5py: datasets of 4-byte integers whose chunks
are stored as quor blocks.

    >>> import h5py, numpy as np
    >>> import quor.hdf5
    >>> values = np.arange(10_000, dtype=np.int32).reshape(100, 100)
    >>> with h5py.File("values.h5", "w") as f:              # doctest: +SKIP
    ...     f.create_dataset("values", data=values, chunks=(50, 100), **quor.hdf5.Quor())

Importing this module makes the filter available to h5py: it adds the
package's folder, which holds the filter plugin (libH5Zquor.so), to HDF5's
plugin search path (the import raises FileNotFoundError when the package
was built without the plugin, for want of HDF5's C library). Other programs
(h5dump, h5repack, PyTables, netCDF-4) find the plugin through
HDF5_PLUGIN_PATH; `python3 -m quor.hdf5` prints the folder to put there.

The filter id is provisional: it comes from the range HDF5 leaves to filters
that are not distributed, until a registered id is assigned.
"""
from __future__ import annotations

import os
import sys
from typing import Tuple

#: The filter's id in HDF5 files (provisional, see the module's help).
FILTER_ID = 37873

#: The folder holding the filter plugin: the value for HDF5_PLUGIN_PATH.
PLUGIN_DIR = os.path.dirname(os.path.abspath(__file__))

#: The plugin's file name.
PLUGIN_FILE_NAME = "libH5Zquor.so"


def plugin_path() -> str:
    """The plugin file installed with this package; raises FileNotFoundError
    when the package was built without it (HDF5's C library, Debian's
    libhdf5-dev, was missing then)."""
    path = os.path.join(PLUGIN_DIR, PLUGIN_FILE_NAME)
    if not os.path.isfile(path):
        raise FileNotFoundError(f"quor: no HDF5 filter plugin at {path}: the package was built without "
                                "HDF5's C library (Debian: libhdf5-dev); reinstall it with that present")
    return path


def register() -> None:
    """Makes the filter available to h5py's HDF5 library (done on import).
    Raises FileNotFoundError without the plugin, OSError when HDF5 cannot use
    it."""
    import h5py

    if h5py.h5z.filter_avail(FILTER_ID):
        return
    plugin_path()
    h5py.h5pl.prepend(PLUGIN_DIR.encode())
    if not h5py.h5z.filter_avail(FILTER_ID):
        raise OSError(f"quor: h5py's HDF5 library did not load the filter plugin from {PLUGIN_DIR}")


def _filter_ref_base() -> type:
    try:
        from h5py.filters import FilterRefBase  # h5py 3
    except ImportError:  # only `python3 -m quor.hdf5`, which needs no h5py, gets here without it
        return object
    return FilterRefBase


class Quor(_filter_ref_base()):  # type: ignore[misc]
    """The quor filter as h5py takes a filter, both ways:

        f.create_dataset(name, data=values, chunks=..., compression=quor.hdf5.Quor())
        f.create_dataset(name, data=values, chunks=..., **quor.hdf5.Quor())

    the latter being compression=FILTER_ID, compression_opts=() (the filter
    takes no options: it records the dataset's byte order and chunk size
    itself). The dataset must be chunked and hold 4-byte integers, signed or
    unsigned, in either byte order; HDF5 refuses other types when the dataset
    is created. Each chunk holds at most quor.MAX_COUNT values. Add
    fletcher32=True for a checksum: a block damaged in storage may otherwise
    still decode, to other values."""

    filter_id = FILTER_ID
    filter_options: Tuple[int, ...] = ()

    def __repr__(self) -> str:
        return "quor.hdf5.Quor()"


if __name__ == "__main__":
    # python3 -m quor.hdf5: the folder for HDF5_PLUGIN_PATH.
    try:
        plugin_path()
    except FileNotFoundError as error:
        sys.exit(str(error))
    print(PLUGIN_DIR)
else:
    register()
