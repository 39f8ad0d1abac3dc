"""The codec where arrays are computed: Dask writing zarr from worker
processes, and xarray's zarr backend."""
import json

import numpy as np
import pytest
import zarr

from quor.numcodecs import Quor
from conftest import from_differences

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")
xr = pytest.importorskip("xarray")

VALUES = from_differences(10**6, np.random.default_rng(23).integers(-1000, 1001, 2_000_000 - 1))


def chunk_files(path):
    """Every stored chunk's bytes, by key."""
    store = zarr.DirectoryStore(str(path))
    return {key: store[key] for key in store if not key.startswith(".")}


def test_dask_cluster_of_two_worker_processes_writes_what_a_serial_run_writes(tmp_path):
    data = da.from_array(VALUES.reshape(1000, 2000).view(np.int32), chunks=(250, 500))
    da.to_zarr(data, str(tmp_path / "serial.zarr"), compressor=Quor(), compute=False).compute(
        scheduler="synchronous")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        assert len(client.scheduler_info()["workers"]) == 2
        da.to_zarr(data, str(tmp_path / "cluster.zarr"), compressor=Quor())
        # Workers read it back: the codec comes from the array's metadata.
        total = da.from_zarr(str(tmp_path / "cluster.zarr")).astype(np.int64).sum().compute()
        assert total == VALUES.view(np.int32).astype(np.int64).sum()
        workers_pids = client.run(lambda: __import__("os").getpid())
    assert len(set(workers_pids.values())) == 2
    serial, parallel = chunk_files(tmp_path / "serial.zarr"), chunk_files(tmp_path / "cluster.zarr")
    assert len(serial) == 16 and serial == parallel
    np.testing.assert_array_equal(zarr.open(str(tmp_path / "cluster.zarr"), mode="r")[:],
                                  VALUES.reshape(1000, 2000).view(np.int32))


def test_xarray_to_zarr_and_open_zarr(tmp_path):
    ds = xr.Dataset(
        {"counts": (("time", "station"), VALUES.reshape(20_000, 100)),
         "level": (("time",), VALUES[:20_000].view(np.int32) - 2**20)},
        coords={"time": np.arange(20_000), "station": np.arange(100)})
    path = str(tmp_path / "ds.zarr")
    ds.to_zarr(path, encoding={"counts": {"compressor": Quor(), "chunks": (5000, 100)},
                               "level": {"compressor": Quor()}})
    with open(tmp_path / "ds.zarr" / "counts" / ".zarray") as f:
        assert json.load(f)["compressor"] == {"id": "quor"}
    reopened = xr.open_zarr(path)
    assert reopened["counts"].encoding["compressor"] == Quor()
    assert reopened["counts"].dtype == np.uint32 and reopened["level"].dtype == np.int32
    xr.testing.assert_identical(reopened.load(), ds)
