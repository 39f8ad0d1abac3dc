# quor.exe (stage 20's build, under Wine) and the Linux quor (stage 10's)
# read each other's files byte for byte: the same input makes the same file
# on both, and each restores the other's values exactly, words and text.
set -euo pipefail
linux=$PWD/build/quor
windows=$PWD/build-windows/quor-under-wine.sh
prefix="$PWD/build-windows/wine-prefix"
work=$(mktemp -d)
trap 'rm -rf "$work"; WINEPREFIX="$prefix" wineserver --wait 2>/dev/null || true' EXIT
cd "$work"
awk 'BEGIN { srand(11); for (i = 0; i < 300000; i++) printf "%d\n", 70000 + int(5000 * sin(i / 90)) + int(rand() * 30) }' \
  >sensor.txt
head -c 400000 /dev/urandom >random.raw

for t in 1 2; do
  "$linux" -q -f -T$t -B 65536 --text sensor.txt -o linux.quor
  "$windows" -q -f -T$t -B 65536 --text sensor.txt -o windows.quor
  cmp linux.quor windows.quor
done
"$linux" -q random.raw -o random-linux.quor
"$windows" -q random.raw -o random-windows.quor
cmp random-linux.quor random-windows.quor

"$windows" -q -d linux.quor -o by-windows.txt && cmp by-windows.txt sensor.txt
"$linux" -q -d windows.quor -o by-linux.txt && cmp by-linux.txt sensor.txt
"$windows" -q -d -c random-linux.quor | cmp - random.raw
"$linux" -q -d -c random-windows.quor | cmp - random.raw
"$windows" -l linux.quor | tail -1
"$linux" -l windows.quor | tail -1
# quor.exe expands a wildcard itself and takes a null device for no console.
[ "$("$windows" -l '*.quor' | wc -l)" -eq 5 ]
"$windows" -q -d -c random-linux.quor >/dev/null
echo "Linux and Windows builds write the same files and read each other's"
