# Benchmark smoke test: builds the benchmark in Release, rebuilds its real
# data sets and runs every case briefly on small arrays, warm and cold. No figures are
# asserted; every round trip is checked before it is timed.
set -euo pipefail
cmake --preset bench
cmake --build build-bench --target quor_bench quor_bench_once -- -j2
bash bench/make-data build-bench/bench/data
./build-bench/bench/quor_bench --values=20000 --benchmark_min_time=0.001 --rounds=2 --evict-mib=8
# The shape sweep, small: every shape round-trips under every kernel forced.
bash bench/sweep --quick
