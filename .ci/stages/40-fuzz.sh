# Each fuzz target for a bounded time with AddressSanitizer and
# UndefinedBehaviorSanitizer, two at a time (one per core), starting from the
# stored corpus (copied, so the repository is left as it is). A crash, a
# failed check, a leak or a sanitizer report fails CI; the input that caused
# it is printed in hex and kept in build-fuzz/findings/.
set -euo pipefail
seconds=${QUOR_FUZZ_SECONDS:-60}
export CC=clang-14 CXX=clang++-14
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
targets=(decompress round_trip decoder_paths api_sequence container)

cmake --preset fuzz
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}"

work=build-fuzz/run
rm -rf "$work" build-fuzz/findings
mkdir -p "$work" build-fuzz/findings
run() {
  local name=$1
  cp -r "fuzz/corpus/$name" "$work/$name"
  "build-fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$name-" "$work/$name" \
    >"$work/$name.log" 2>&1
}
failed=0
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pids=()
  for name in "${targets[@]:i:2}"; do
    run "$name" &
    pids+=($!)
  done
  for j in "${!pids[@]}"; do
    name=${targets[i + j]}
    if wait "${pids[j]}"; then
      execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
      rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$name.log")
      cov=$(grep -o 'cov: [0-9]*' "$work/$name.log" | tail -1)
      echo "fuzz_$name: $execs runs, $rate/s, $cov, no finding"
    else
      echo "fuzz_$name: FINDING"
      tail -n 60 "$work/$name.log"
      for f in build-fuzz/findings/"$name"-*; do
        [ -e "$f" ] && { echo "$f:"; od -An -tx1 -v "$f" | head -n 40; }
      done
      failed=1
    fi
  done
done
exit $failed
