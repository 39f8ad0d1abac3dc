import ctypes
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import quor
from quor import _compressor
from conftest import from_differences


def test_threads_compress_at_once_each_on_its_own_handle():
    rng = np.random.default_rng(3)
    arrays = [from_differences(i, rng.integers(-4000, 4000, 200_000)) for i in range(8)]
    expected = [quor.compress(a) for a in arrays]
    handles = set()
    start = threading.Barrier(4)

    def work(i):
        start.wait() if i < 4 else None
        handles.add(id(_compressor._thread_compressor()))
        for _ in range(5):
            block = quor.compress(arrays[i])
            assert block == expected[i]
            np.testing.assert_array_equal(quor.decompress(block), arrays[i])
        return True

    with ThreadPoolExecutor(4) as pool:
        assert all(pool.map(work, range(8)))
    assert len(handles) == 4


def test_one_compressor_shared_between_threads_serializes_its_calls():
    arrays = [from_differences(i, np.arange(-500, 500) * i) for i in range(6)]
    with quor.Compressor() as shared:
        def work(values):
            for _ in range(20):
                np.testing.assert_array_equal(shared.decompress(shared.compress(values)), values)
            return True

        with ThreadPoolExecutor(3) as pool:
            assert all(pool.map(work, arrays))


def test_the_interpreter_lock_is_released_during_a_call():
    """Another thread keeps running Python code while the library compresses.
    Were the lock held, that thread would stand still for the whole call: a
    gap in its ticks as long as the call itself. (Only the foreign call is
    timed: copying the block out into a bytes object holds the lock.)"""
    values = np.random.default_rng(5).integers(0, 2**32, 8_000_000, dtype=np.uint32)
    compressor = quor.Compressor()
    block, length = ctypes.POINTER(ctypes.c_uint8)(), ctypes.c_uint32()

    def call():
        began = time.perf_counter()
        assert compressor.module.CompressUInt32(compressor._handle, values.ctypes.data, values.size,
                                                ctypes.byref(block), ctypes.byref(length))
        return began, time.perf_counter()

    alone = min(ended - began for began, ended in (call() for _ in range(3)))
    for _ in range(5):  # a busy machine may stall the other thread now and then
        ticks = []
        stop = threading.Event()

        def tick():
            while not stop.is_set():
                ticks.append(time.perf_counter())

        ticker = threading.Thread(target=tick)
        ticker.start()
        while not ticks:
            time.sleep(0.001)
        began, ended = call()
        stop.set()
        ticker.join()
        times = [began] + [t for t in ticks if began < t < ended] + [ended]
        if max(b - a for a, b in zip(times, times[1:])) < alone / 2:
            compressor.close()
            return
    raise AssertionError("another thread stood still during each of five calls into the library")
