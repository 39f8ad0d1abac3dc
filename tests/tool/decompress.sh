#!/usr/bin/env bash
# Decompression: bare blocks, joined files, text and words as recorded or
# asked for, malformed blocks, names and existing outputs.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
make_example_inputs

# A bare block, as earlier versions wrote and hosts save them.
expect_ok "$quor" -d v.quor
expect_same v v.raw "bare block to raw words"
expect_ok "$quor" decompress --text -c v.quor
[ "$(cat out)" = "$(printf '100\n101\n99')" ] || fail "decimal output: $(cat out)"
stdin=v.quor expect_ok "$quor" -d
expect_same out v.raw "bare block from stdin"

# Joined files are one stream of values.
printf '1\n2\n3\n' >a.txt && printf '4\n5\n' >b.txt
"$quor" -q --text a.txt b.txt || fail "cannot compress a.txt and b.txt"
cat a.txt.quor b.txt.quor >ab.quor
expect_ok "$quor" -d -c ab.quor
[ "$(tr '\n' ' ' <out)" = "1 2 3 4 5 " ] || fail "joined files: $(cat out)"
expect_ok "$quor" -c --text a.txt b.txt
expect_same out ab.quor "-c with two inputs"
expect_ok "$quor" -l ab.quor
expect_text out "     2        2            5" "list of joined files"

# Text made into a file comes back as text, unless told otherwise.
expect_ok "$quor" -d -c a.txt.quor
expect_same out a.txt "text restored as recorded"
expect_ok "$quor" -d -c --binary a.txt.quor
[ "$(hex out)" = 010000000200000003000000 ] || fail "--binary: $(hex out)"
bytes '01000000 02000000' >w.raw
"$quor" -q w.raw -o w.quor || fail "cannot compress w.raw"
expect_ok "$quor" -d -c --text w.quor
[ "$(tr '\n' ' ' <out)" = "1 2 " ] || fail "--text on words: $(cat out)"

# A block of no values: checked and restored at one thread and at two.
bytes '77ee0000 00000000 00000016 00040506 07090a0b 20010203 04050607 08090000 00010001 000000' >none.quor
for t in 1 2; do
  expect_ok "$quor" -t -T$t none.quor
  expect_text err "none.quor: OK, 1 block, 0 values" "-t -T$t of an empty block"
  expect_ok "$quor" -d -c -T$t none.quor
  [ ! -s out ] || fail "-d -T$t of an empty block wrote $(hex out)"
done

# Frames of text and of words joined: restored one way, as asked, or refused
# as recorded (the output would mix text and words).
printf '1\n2\n3\n4\n5\n' >five.txt
"$quor" -q --text five.txt && "$quor" -q w.raw -o w1.quor || fail "cannot compress five.txt and w.raw"
cat five.txt.quor w1.quor >mixed.quor
expect_error 1 "mixed.quor: frame 2 holds values made from words, frame 1 from text; use --text or --binary to restore them all one way" \
  "$quor" -d mixed.quor
[ ! -e mixed ] || fail "a refused mixed file left an output"
expect_ok "$quor" -d -c --text mixed.quor
[ "$(tr '\n' ' ' <out)" = "1 2 3 4 5 1 2 " ] || fail "mixed frames as text: $(cat out)"
expect_ok "$quor" -d -c --binary mixed.quor
[ "$(hex out)" = 0100000002000000030000000400000005000000$(hex w.raw) ] || fail "mixed frames as words: $(hex out)"
expect_ok "$quor" -t mixed.quor
expect_ok "$quor" -l mixed.quor
expect_text out "     2        2            7            148             18    0.122  several           mixed  mixed.quor" \
  "-l of mixed frames: the text's and the words' sizes"

# Malformed bare blocks: what is wrong and where, as inspect says it.
head -c 38 v.quor >cut.quor
expect_error 1 "cut.quor: malformed block: the block ends at byte 38, before the end code, after 3 values; the last code, cut short, starts at byte 37, bit 1" \
  "$quor" -d cut.quor
[ ! -e cut ] || fail "a malformed block left an output file"
bytes '77ee0000 05000000' >short.quor
expect_error 1 "short.quor: malformed block: the block ends at byte 8, inside the table header length, bytes 8 to 11" \
  "$quor" -d short.quor

expect_error 1 "v.txt: name does not end in .quor; use -o or -c" "$quor" -d v.txt
: >.quor
expect_error 1 ".quor: no name before .quor; use -o or -c" "$quor" -d .quor
echo keep >v
expect_error 1 "v: already exists; use -f to overwrite it" "$quor" -d v.quor
[ "$(cat v)" = keep ] || fail "an existing output was changed"
expect_error 1 "v.quor: is the input file itself" "$quor" -d -f v.quor -o v.quor
expect_same v.quor <(bytes "$example_hex") "the input after -o onto itself"
expect_error 1 "no/such/dir/v: cannot create: " "$quor" -d v.quor -o no/such/dir/v
expect_terminal_refusal "'$quor' -d" "(stdin): refusing to read binary data from a terminal"
expect_no_leftovers decompress


finish
