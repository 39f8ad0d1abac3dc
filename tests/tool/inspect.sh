#!/usr/bin/env bash
# inspect: the report of a bare block, sound or malformed, and of a file of
# frames.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
make_example_inputs

expect_ok "$quor" inspect v.quor
expect_text out "v.quor: 43 bytes, a sound block of 3 values" "sound block"
expect_text out "decoded count   3 values before the end code at byte 37, bit 1" "sound block"
expect_text out "bits per value  114.67 for the whole block, 8.33 for the value codes alone" "sound block"
expect_text out "      1      2       5  1 to 16                       2   66.7%" "class histogram"
expect_text out "library         decompresses it to 3 values" "sound block"
expect_ok "$quor" inspect -v v.quor
expect_text out "  byte 36, bit 2         class 1,  7 bits, difference          -2, value         99" "code listing"
bytes '77ee0000 01000000 00000016 00040506 07090a0b 20010203 04050607 08090000 00014000 02000000 000000' >one.quor
expect_ok "$quor" inspect one.quor
expect_text out "one.quor: 43 bytes, a sound block of 1 value" "one value"

# name | block | where and why reading stops; decompression says the same.
while IFS='|' read -r name block why; do
  bytes "$block" >case.quor
  stdin=case.quor expect_error 1 "(stdin): malformed block: $why" "$quor" inspect
  expect_text out "stops           $why" "$name"
  expect_text out "library         refuses it" "$name"
  stdin=case.quor expect_error 1 "(stdin): malformed block: $why" "$quor" -d -c
done <<'EOF'
short header|77ee0000 0300|the block is 6 bytes, shorter than its 8-byte header
table past the end|77ee0000 00000000 000000ff 00000000|the table header length 255 at bytes 8 to 11 points past the end of the block, which has room for 4 bytes
cut end code|77ee0000 03000000 00000016 00040506 07090a0b 20010203 04050607 08090000 00011cc8 118000|the block ends at byte 39, before the end code, after 3 values; the last code, cut short, starts at byte 37, bit 1
eleven-bit prefix|77ee0000 00000000 00000016 00040506 07090a0b 20010203 04050607 08090000 00010020 0000000000|an 11-bit prefix names no class, after 0 values (byte 34, bit 0)
twelve-bit prefix|77ee0000 00000000 00000016 00040506 07090a0b 20010203 04050607 08090000 00010010 0000000000|a 12-bit prefix names no class, after 0 values (byte 34, bit 0)
sixteen zeros|77ee0000 01000000 00000016 00040506 07090a0b 20010203 04050607 08090000 00018000 0000000000|16 zero bits in a row are neither a class prefix nor the end code, after 1 value (byte 34, bit 1)
count mismatch|77ee0000 04000000 00000016 00040506 07090a0b 20010203 04050607 08090000 00011cc8 11800080 000000|the stream holds 3 values but the header says 4; the end code is at byte 37, bit 1
EOF

bytes "78563412 ${example_hex:8}" >magic.quor
expect_error 1 "magic.quor: not a quor file (it starts with 78 56 34 12)" "$quor" inspect magic.quor
head -c 38 v.quor >cut.quor
expect_error 1 "cut.quor: malformed block" "$quor" inspect v.quor cut.quor
expect_text out "v.quor: 43 bytes, a sound block" "several blocks"

# A file of frames: a line a block, and each block's report with -v.
bytes "$frame_hex" >twenty.quor
expect_ok "$quor" inspect -v twenty.quor
expect_text out "  block 1 of frame 1 (byte 16): coded, 16 values in 55 bytes, 27.50 bits a value, checksum f033f5a9c961c83e: sound" "frame"
expect_text out "      decoded count   16 values before the end code at byte 48, bit 4" "frame -v"
expect_text out "  block 2 of frame 1 (byte 91): stored words, 4 values in 16 bytes" "frame"
expect_text out "twenty.quor: frame 1: 2 blocks, 20 values, blocks of up to 16 values, made from text, checksum 51535b14a173b9d8" "frame"
# A record of one value whose block holds none: a fault of that block, named
# by inspect and by -t alike.
bytes "${frame_hex:0:32} 01000000 27000000 01000000 0000000000000000" >nothing.quor
bytes '77ee0000 00000000 00000016 00040506 07090a0b 20010203 04050607 08090000 00010001 000000' >>nothing.quor
bytes '00000000 01000000 0100000000000000 0000000000000000' >>nothing.quor
expect_error 1 "nothing.quor: damaged: block 1 of frame 1 (byte 16): the block holds 0 values" "$quor" inspect nothing.quor
expect_text out "coded, 1 value in 39 bytes" "a block of no values"
for t in 1 2; do
  expect_error 1 "nothing.quor: damaged: block 1 of frame 1 (byte 16): the block holds 0 values, its record says 1" \
    "$quor" -t -T$t nothing.quor
done

# Blocks each sound, yet not the values the frame's checksum was taken of.
bytes "${frame_hex:0:300}00" >wrongsum.quor
expect_error 1 "wrongsum.quor: damaged: frame 1: the values do not match the frame's checksum" \
  "$quor" inspect wrongsum.quor
expect_text out "checksum 00535b14a173b9d8: the values do not match it" "frame checksum"


finish
