# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
# then the threads test built with ThreadSanitizer (clang). Any report aborts
# the test that made it, so a finding fails CI.
set -euo pipefail
export CC=clang-14 CXX=clang++-14
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1

cmake --preset asan
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure -j2

cmake --preset tsan
cmake --build build-tsan --target thread_tests
ctest --test-dir build-tsan --output-on-failure -R '^Threads\.'
