# Installs the build of stage 10 into a fresh prefix and builds programs
# against it as other projects would: a CMake project with find_package, the
# same project with pkg-config, and a plain compiler call with pkg-config.
# Each round-trips an array through the installed library. About 10 s.
set -euo pipefail
cmake --preset dev >/dev/null
cmake --build build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install build --prefix "$prefix" >/dev/null
echo "installed:"; (cd "$prefix" && find . \( -type f -o -type l \) | sort | sed 's/^\./  /')

cmake -S tests/consumer -B "$work/find-package" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/find-package" >/dev/null
printf '%-24s' "find_package:"; "$work/find-package/consumer"

PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name quor-compressor.pc)")
export PKG_CONFIG_PATH
cmake -S tests/consumer -B "$work/pkg-config" -G Ninja -DUSE_PKG_CONFIG=ON >/dev/null
cmake --build "$work/pkg-config" >/dev/null
printf '%-24s' "pkg_check_modules:"; "$work/pkg-config/consumer"

cc -std=c99 -Wall -Wextra -Werror tests/consumer/main.c $(pkg-config --cflags --libs quor-compressor) \
  -Wl,-rpath,"$(pkg-config --variable=libdir quor-compressor)" -o "$work/plain"
printf '%-24s' "cc \$(pkg-config ...):"; "$work/plain"

# The installed tool finds the installed library by its relative run path.
printf '100 101 99' | "$prefix/bin/quor" --text | "$prefix/bin/quor" -d --text | tr '\n' ' '
echo "<- through the installed quor"
