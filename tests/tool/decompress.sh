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

# Malformed bare blocks: what is wrong and where, as inspect says it.
head -c 38 v.quor >cut.quor
expect_error 1 "cut.quor: malformed block: the block ends at byte 38, before the end code, after 3 values; the last code, cut short, starts at byte 37, bit 1" \
  "$quor" -d cut.quor
[ ! -e cut ] || fail "a malformed block left an output file"
bytes '77ee0000 05000000' >short.quor
expect_error 1 "short.quor: malformed block: the block ends at byte 8, inside the table header length, bytes 8 to 11" \
  "$quor" -d short.quor

expect_error 1 "v.txt: name does not end in .quor; use -o or -c" "$quor" -d v.txt
echo keep >v
expect_error 1 "v: already exists; use -f to overwrite it" "$quor" -d v.quor
[ "$(cat v)" = keep ] || fail "an existing output was changed"
expect_error 1 "v.quor: is the input file itself" "$quor" -d -f v.quor -o v.quor
expect_same v.quor <(bytes "$example_hex") "the input after -o onto itself"
expect_error 1 "no/such/dir/v: cannot create: " "$quor" -d v.quor -o no/such/dir/v
expect_terminal_refusal "'$quor' -d" "(stdin): refusing to read binary data from a terminal"
expect_no_leftovers decompress


finish
