"""Writes the HDF5 files the filter's tests keep:

    plain.h5          datasets of 4-byte integers, chunked, no filter
    quor.h5           the same datasets through the quor filter
    quor-damaged.h5   quor.h5 with one chunk of each dataset replaced by a
                      cut-short block, a block of another chunk size and bytes
                      that are no block

The files were written once and are kept: chunks are blocks and blocks never
change, so every later version of the filter must read them as they are.
Running this again (python3 make-fixtures.py, with the filter available to
h5py through `import quor.hdf5`) rewrites them identically but for HDF5's
own metadata.
"""
import shutil

import h5py
import numpy as np

import quor
import quor.hdf5


def datasets():
    """name -> (values, chunk shape)"""
    rng = np.random.default_rng(20261213)
    walk = (2**31 + np.cumsum(rng.integers(-8, 9, 5000))).astype(np.uint32)
    return {
        "u4_le": (np.arange(1000, dtype="<u4") * 3, (300,)),
        "i4_be": ((np.arange(1200) - 600).astype(">i4").reshape(40, 30), (16, 16)),
        "i4_le_3d": (rng.integers(-2**31, 2**31, (6, 7, 8), dtype=np.int64).astype("<i4"), (4, 4, 4)),
        "walk": (walk, (1024,)),
        "u4_be_edges": (np.array([0, 1, 2**32 - 1, 2**31, 17, 3825], dtype=">u4"), (4,)),
    }


def main():
    with h5py.File("plain.h5", "w") as plain, h5py.File("quor.h5", "w") as packed:
        for name, (values, chunks) in datasets().items():
            plain.create_dataset(name, data=values, chunks=chunks)
            packed.create_dataset(name, data=values, chunks=chunks, **quor.hdf5.Quor())
    shutil.copy("quor.h5", "quor-damaged.h5")
    with h5py.File("quor-damaged.h5", "r+") as f:
        for i, name in enumerate(sorted(f)):
            d = f[name]
            origin = (0,) * d.ndim
            _, block = d.id.read_direct_chunk(origin)
            faults = [block[:len(block) // 2], quor.compress(np.arange(3, dtype=np.uint32)), b"\xff" * len(block)]
            d.id.write_direct_chunk(origin, faults[i % len(faults)])


if __name__ == "__main__":
    main()
