#!/usr/bin/env bash
# Compression: the worked example byte for byte, round trips of words and text,
# the same file at every -T, text as people write it, bad input, names.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
make_example_inputs
make_twenty_text
make_sensor_text

expect_ok "$quor" --text -B 16 twenty.txt
[ "$(hex twenty.txt.quor)" = "$frame_hex" ] || fail "the worked example of CONTAINER_FORMAT.md: $(hex twenty.txt.quor)"
[ -f twenty.txt ] || fail "the source file was removed"

cases=$((cases + 1))
[ "$(cat v.raw | "$quor" | "$quor" -d | hex /dev/stdin)" = "$(hex v.raw)" ] || fail "raw round trip through pipes"
expect_ok "$quor" compress --text sensor.txt -o sensor.quor
expect_ok "$quor" decompress sensor.quor -o sensor.back
expect_same sensor.txt sensor.back "decimal round trip of 20000 values"
expect_ok "$quor" -d --binary sensor.quor -o sensor.raw
expect_ok "$quor" sensor.raw
expect_ok "$quor" -d -c sensor.raw.quor
expect_same out sensor.raw "raw round trip of 20000 values"

# Blocks of a fixed size: the same bytes whatever the number of threads.
make_words sensor 50000 many.raw
expect_ok "$quor" -B 1000 -T1 many.raw -o t1.quor
for t in 2 3 0; do
  expect_ok "$quor" -B 1000 -T$t many.raw -o t$t.quor
  expect_same t1.quor t$t.quor "-T$t against -T1"
  expect_ok "$quor" -d -T$t -c t1.quor
  expect_same out many.raw "decompressed with -T$t"
done
expect_ok "$quor" -l t1.quor
expect_text out "     1       50        50000" "blocks of 1000 values"

# Random values are stored as they are: the file grows by well under 1%.
make_words random 100000 random.raw
expect_ok "$quor" random.raw
size=$(wc -c <random.raw.quor)
[ "$size" -lt 401000 ] || fail "400000 bytes of random values grew to $size"
expect_ok "$quor" -d -c random.raw.quor
expect_same out random.raw "random values"

echo keep >v.txt.quor
expect_error 1 "v.txt.quor: already exists; use -f" "$quor" --text v.txt
[ "$(cat v.txt.quor)" = keep ] || fail "an existing output was changed"
expect_ok "$quor" -f --text v.txt
expect_ok "$quor" -d -c v.txt.quor
[ "$(cat out)" = "$(printf '100\n101\n99')" ] || fail "-f overwrites: $(cat out)"

# Text as people write it: all read as 1, 2, 3.
while IFS='|' read -r name text; do
  printf "$text" >form.txt
  expect_ok "$quor" -c --text form.txt
  mv out form.quor
  expect_ok "$quor" -d --binary -c form.quor
  [ "$(hex out)" = 010000000200000003000000 ] || fail "text with $name: $(hex out)"
done <<'EOF'
lines|1\n2\n3\n
commas|1, 2,3
a byte-order mark|\xef\xbb\xbf1 2 3
Windows lines|1\r\n2\r\n3\r\n
EOF
while IFS='|' read -r name text why; do
  printf "$text" >bad.txt
  expect_error 1 "bad.txt: $why" "$quor" --text bad.txt
  [ ! -e bad.txt.quor ] || fail "bad input ($name) left an output file"
done <<'EOF'
not a number|1 2\n3 x4 5|line 2: 'x4' is not a number
too large|7\n4294967296|line 2: '4294967296' is not a number from 0 to 4294967295
half a mark|\xef\xbb1|line 1: '??1' is not a number
EOF
printf 'abcde' >odd.raw
expect_error 1 "odd.raw: 5 bytes are not whole 32-bit values" "$quor" odd.raw
# The size is known ahead: nothing is written before the refusal.
head -c 2000001 /dev/zero >odd-large.raw
expect_error 1 "odd-large.raw: 2000001 bytes are not whole 32-bit values" "$quor" -c odd-large.raw
[ ! -s out ] || fail "-c wrote $(wc -c <out) bytes of a file it then refused"

cp v.txt a.txt && cp v.txt b.txt
expect_error 1 "missing.txt: cannot open: No such file or directory" "$quor" -q --text a.txt missing.txt b.txt
[ -f a.txt.quor ] && [ -f b.txt.quor ] || fail "one missing input stopped the others"
expect_error 1 "v.quor: already ends in .quor" "$quor" v.quor
expect_terminal_refusal "'$quor' -c v.raw" "(stdout): refusing to write binary data to a terminal"
expect_no_leftovers compress


finish
