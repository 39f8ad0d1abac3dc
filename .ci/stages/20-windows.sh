# Windows build with MinGW-w64, in the Release form that ships: the DLL,
# checks of its export and import tables, and every test, the Windows host
# test among them, under Wine in a fresh prefix inside build-windows/.
set -euo pipefail
prefix="$PWD/build-windows/wine-prefix"
# Wine's server outlives the last program by a few seconds; leave none behind.
trap 'WINEPREFIX="$prefix" wineserver --wait 2>/dev/null || true' EXIT
cmake --preset windows
cmake --build build-windows -j2
ctest --test-dir build-windows --output-on-failure -j2
