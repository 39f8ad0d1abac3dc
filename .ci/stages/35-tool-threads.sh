# quor's worker threads under ThreadSanitizer (in stage 30's build-tsan):
# compression and decompression with three workers, a damaged file among
# them, the same bytes as with one thread. About 30 s.
set -euo pipefail
export CC=clang-14 CXX=clang++-14
export TSAN_OPTIONS=halt_on_error=1
cmake --preset tsan >/dev/null
cmake --build build-tsan --target quor
quor=$PWD/build-tsan/quor
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
awk 'BEGIN { srand(3); for (i = 0; i < 400000; i++) printf "%d\n", 9000 + int(700 * sin(i / 40)) + int(rand() * 9) }' >values.txt
"$quor" -q -T1 -B 20000 --text values.txt -o one.quor
"$quor" -q -T3 -B 20000 --text values.txt -o three.quor
cmp one.quor three.quor
"$quor" -q -d -T3 -c three.quor | cmp - values.txt
cp three.quor damaged.quor
printf '\x55' | dd of=damaged.quor bs=1 seek=200000 conv=notrunc status=none
if "$quor" -q -t -T3 damaged.quor; then echo "a damaged file passed"; exit 1; fi
echo "three threads: the same file as one, restored exactly, damage caught, no race reported"
