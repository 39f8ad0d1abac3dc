# Linux build with GCC: unit tests, module tests, export check.
set -euo pipefail
cmake --preset dev
cmake --build build
ctest --test-dir build --output-on-failure -j2
