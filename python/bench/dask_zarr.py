"""Writes and reads a zarr array with Dask on a LocalCluster of worker
processes, with the quor codec and numcodecs' codecs, and prints a table of
stored size, write time and read time for one and two workers.

    python3 bench/dask_zarr.py [--values 100_000_000] [--chunk 1_000_000] [--dir /tmp]

The data is a random walk of uint32 values (steps from -8 to 8), made chunk by
chunk on the workers (each chunk from its own seed), so that no data travels
from this process to the workers. Write time includes making the data: the
"making only" row gives that share (making and summing the data). Read time
is reading and decoding every chunk and summing it on the workers; the files are then in the page cache, so it
measures decoding, not the disk. Besides wall time the table gives the CPU
time the worker processes used, which a busy machine disturbs far less. One
run of each: times on a shared machine vary from run to run, sizes are exact.
"""
import argparse
import os
import platform
import shutil
import tempfile
import time
from pathlib import Path

import dask.array as da
import numpy as np
from distributed import Client, LocalCluster
from numcodecs import Blosc, Delta, Zstd

from quor.numcodecs import Quor

CODECS = {
    "Quor()": dict(compressor=Quor()),
    'Blosc(cname="lz4", shuffle=SHUFFLE)': dict(compressor=Blosc(cname="lz4", shuffle=Blosc.SHUFFLE)),
    "Zstd(level=1)": dict(compressor=Zstd(level=1)),
    'Delta("u4"), then Zstd(level=1)': dict(filters=[Delta(dtype="u4")], compressor=Zstd(level=1)),
}


def walk_chunk(block_info=None):
    """One chunk of the random walk, from the chunk's index."""
    info = block_info[None]
    (index,), (start, stop) = info["chunk-location"], info["array-location"][0]
    rng = np.random.default_rng([20261213, index])
    steps = rng.integers(-8, 9, stop - start, dtype=np.int32).view(np.uint32)
    steps[0] = 2**31 + int(rng.integers(-2**20, 2**20))
    return np.cumsum(steps, dtype=np.uint32)  # modulo 2^32


def walk(values, chunk):
    return da.map_blocks(walk_chunk, dtype=np.uint32, chunks=((chunk,) * (values // chunk),))


def worker_cpu(client):
    """CPU seconds the worker processes have used so far, together."""
    return sum(client.run(time.process_time).values())


class Timer:
    """Wall time of a block, and the CPU time the workers spent in it: on a
    busy machine the second says more about the work than the first."""

    def __init__(self, client):
        self.client = client

    def __enter__(self):
        self.cpu, self.start = worker_cpu(self.client), time.perf_counter()
        return self

    def __exit__(self, *exc):
        self.wall = time.perf_counter() - self.start
        self.cpu = worker_cpu(self.client) - self.cpu


def stored_bytes(path):
    return sum(f.stat().st_size for f in Path(path).iterdir() if not f.name.startswith("."))


def cpu_name():
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--values", type=lambda s: int(s.replace("_", "")), default=100_000_000)
    parser.add_argument("--chunk", type=lambda s: int(s.replace("_", "")), default=1_000_000)
    parser.add_argument("--dir", default=tempfile.gettempdir())
    args = parser.parse_args()
    values, chunk = args.values - args.values % args.chunk, args.chunk

    print(f"{values:,} uint32 values in chunks of {chunk:,}; {cpu_name()}, {os.cpu_count()} CPUs")
    results = {}
    for workers in (1, 2):
        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            data = walk(values, chunk)
            # Every worker loads every codec before anything is timed.
            for options in CODECS.values():
                path = tempfile.mkdtemp(prefix="dask-zarr-", dir=args.dir)
                da.to_zarr(walk(2 * workers * 1000, 1000), path, overwrite=True, **options)
                da.from_zarr(path).sum().compute()
                shutil.rmtree(path, ignore_errors=True)
            with Timer(client) as making:
                expected = data.sum(dtype=np.uint64).compute()
            results[("making only", workers)] = (None, making, None)
            for name, options in CODECS.items():
                path = tempfile.mkdtemp(prefix="dask-zarr-", dir=args.dir)
                try:
                    with Timer(client) as write:
                        da.to_zarr(data, path, overwrite=True, **options)
                    with Timer(client) as read:
                        total = da.from_zarr(path).sum(dtype=np.uint64).compute()
                    assert total == expected
                    results[(name, workers)] = (stored_bytes(path) / values, write, read)
                finally:
                    shutil.rmtree(path, ignore_errors=True)
                print(f"  {workers} worker(s), {name}: {results[(name, workers)][0]} bytes a value, "
                      f"write {write.wall:.2f} s (CPU {write.cpu:.2f} s), read {read.wall:.2f} s "
                      f"(CPU {read.cpu:.2f} s)", flush=True)

    print()
    print("Each cell: wall time, then the workers' CPU time together.")
    print()
    print("| codec | bytes a value | write, 1 worker | write, 2 workers | read, 1 worker | read, 2 workers |")
    print("|---|---:|---:|---:|---:|---:|")

    def cell(timer):
        return "" if timer is None else f"{timer.wall:.2f} s · {timer.cpu:.2f} s"

    for name in ["making only", *CODECS]:
        size, write1, read1 = results[(name, 1)]
        _, write2, read2 = results[(name, 2)]
        cells = [f"`{name}`" if name in CODECS else name, "" if size is None else f"{size:.3f}",
                 cell(write1), cell(write2), cell(read1), cell(read2)]
        print("| " + " | ".join(cells) + " |")

if __name__ == "__main__":
    main()
