# Cross builds for Linux on s390x (big-endian) and aarch64 with Debian's
# cross compilers, every test run under qemu-user. An x86-64 build first
# writes the benchmark's data sets and its blocks of them; each cross build
# must make the same blocks byte for byte and restore the same values.
# Benchmark, fuzz targets and the tool are left out there.
set -euo pipefail
jobs=${QUOR_JOBS:-2}
root=build-cross
reference=$PWD/$root/reference

start=$SECONDS
cmake --preset cross-x86_64 >/dev/null
cmake --build $root/x86_64 --target quor_reference_blocks -- -j"$jobs"
bash bench/make-data $root/data
rm -rf "$reference" && mkdir -p "$reference"
$root/x86_64/bench/quor_reference_blocks "$reference" $root/data
echo "x86-64 blocks written in $((SECONDS - start)) s"

for arch in s390x aarch64; do
  start=$SECONDS
  cmake --preset cross-$arch >/dev/null
  cmake --build $root/$arch -- -j"$jobs"
  built=$SECONDS
  ctest --test-dir $root/$arch --output-on-failure -j"$jobs"
  echo "$arch: built in $((built - start)) s, tested in $((SECONDS - built)) s"
done
