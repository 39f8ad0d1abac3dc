import sys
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
    start = threading.Barrier(4, timeout=60)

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
    """Another thread runs Python code while the library compresses. The
    switch interval is raised so far that the interpreter never takes the lock
    from a thread by force: with the lock held through the call, the other
    thread could not run at all between the call's start and its end."""
    values = np.random.default_rng(5).integers(0, 2**32, 4_000_000, dtype=np.uint32)
    quor.compress(values[:10])  # load the module and make this thread's handle first
    interval = sys.getswitchinterval()
    sys.setswitchinterval(100.0)
    try:
        for _ in range(5):  # a busy machine may not schedule the other thread in time
            ticks = []
            stop = threading.Event()

            def tick():
                while not stop.is_set():
                    ticks.append(time.perf_counter())
                    time.sleep(0)  # lets the lock go between ticks

            ticker = threading.Thread(target=tick)
            ticker.start()
            while not ticks:
                time.sleep(0.001)
            began = time.perf_counter()
            quor.compress(values)
            ended = time.perf_counter()
            stop.set()
            ticker.join()
            if any(began < t < ended for t in ticks):
                return
    finally:
        sys.setswitchinterval(interval)
    raise AssertionError("no other thread ran during five calls into the library")
