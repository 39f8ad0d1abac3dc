# quor's worker threads under ThreadSanitizer (in stage 30's build-tsan):
# compression and decompression with three workers and with one a core, from
# files and pipes, the same bytes as with one thread, and damage met while
# the workers are busy reported as one thread reports it. About 40 s.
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
"$quor" -q -T0 -B 20000 --text -c <values.txt | cmp - one.quor
"$quor" -q -d -T0 -c <three.quor | cmp - values.txt
cp three.quor damaged.quor
printf '\x55' | dd of=damaged.quor bs=1 seek=200000 conv=notrunc status=none
if "$quor" -q -t -T3 damaged.quor; then echo "a damaged file passed"; exit 1; fi
# Damage the reader meets while the workers are busy with the blocks before
# it: the block damaged first is the one named, from a file and from a pipe.
head -c 600000 damaged.quor >cut.quor
"$quor" -t -T1 cut.quor 2>one.err && { echo "a cut file passed"; exit 1; }
for t in 3 0; do
  "$quor" -t -T$t cut.quor 2>many.err && { echo "a cut file passed at -T$t"; exit 1; }
  cmp one.err many.err
  "$quor" -d -c -T$t <cut.quor 2>pipe.err >/dev/null && { echo "a cut file passed from a pipe"; exit 1; }
  [ "$(sed 's/(stdin)/cut.quor/' pipe.err)" = "$(cat one.err)" ]
done
echo "three threads and one a core: the same file as one, restored exactly, damage caught in file order, no race reported"
