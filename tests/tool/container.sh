#!/usr/bin/env bash
# The container under damage: every flipped bit and cut of a small file,
# frames from later versions, what is not a whole frame, and sizes a file
# states checked before anything is allocated.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Damage anywhere is caught: every single flipped bit and every cut of a
# file of two blocks (coded and stored) either fails or gives back the very
# same values (a flipped padding bit changes nothing).
bytes "$frame_hex" >twenty.quor
"$quor" -q -d --binary twenty.quor -o twenty.raw || fail "cannot decompress twenty.quor"
size=$(wc -c <twenty.quor)
step=1; [ "$platform" != windows ] || step=17  # a sample under Wine, for time
mkdir damaged
/usr/bin/python3 -c '
import sys
step = int(sys.argv[1])
good = open("twenty.quor", "rb").read()
for bit in range(0, 8 * len(good), step):
  b = bytearray(good)
  b[bit // 8] ^= 1 << (bit % 8)
  open("damaged/flip-%d" % bit, "wb").write(b)
for n in range(0, len(good), step):
  open("damaged/cut-%d" % n, "wb").write(good[:n])
' "$step"
# One run tests them all; each file gets a line: OK, or why not.
"$quor" -t damaged/* 2>damaged.err
tried=$(ls damaged | wc -l)
[ "$(wc -l <damaged.err)" -eq "$tried" ] || fail "not one line for each damaged file"
grep -vE '^damaged/[a-z]+-[0-9]+: OK, |^quor: damaged/[a-z]+-[0-9]+: (damaged: |not a quor file|empty)' damaged.err |
  head -5 | while read -r line; do fail "damaged files: $line"; done
for f in $(sed -n 's/: OK, .*//p' damaged.err); do
  "$quor" -d --binary -c "$f" >damaged.raw 2>&1 && [[ $f == damaged/flip-* ]] && cmp -s damaged.raw twenty.raw ||
    fail "$f: passes the test with other values"
done
cases=$((cases + tried))
note "$tried flips and cuts of a $size-byte file, $(grep -c ': OK, ' damaged.err) read back the same values, none others"

# One reading order: a damaged file gets the same message and exit status at
# every -T, from -d as from -t, and from a pipe as from a file, naming the
# first damage in file order (the reader runs ahead of the workers; what it
# finds is reported only after the blocks before it). Each row: the damages
# (DAMAGE@RECORD, the 20th being the end record: flip a bit of a record's
# checksum, set its length to 7, its count to 3, cut the file inside it, or
# add bytes after the end) and the start of the message.
seq 1000 1300 | "$quor" -q --text -B 16 -c >s.quor
/usr/bin/python3 - s.quor <<'PY' >damage.table
import struct, sys
good = open(sys.argv[1], "rb").read()
records, at = [], 16
while good[at] != 0:
    records.append(at)
    at += 20 + struct.unpack_from("<I", good, at + 4)[0]
records.append(at)  # the end record
rows = [
    ("flip@1 size@4", "block 1 of frame 1 (byte 16): "),
    ("size@2 flip@1", "block 1 of frame 1 (byte 16): "),
    ("flip@3 cut@9", "block 3 of frame 1 (byte %d): " % records[2]),
    ("flip@2 tail", "block 2 of frame 1 (byte %d): " % records[1]),
    ("cut@6", "block 6 of frame 1 (byte %d): the file ends inside the block, at byte " % records[5]),
    ("flip@5 count@19", "block 5 of frame 1 (byte %d): " % records[4]),
    ("size@19", "block 19 of frame 1 (byte %d): " % records[18]),
    ("flip@20", "frame 1: the values do not match the frame's checksum"),
    ("size@20 flip@18", "block 18 of frame 1 (byte %d): the values do not match their checksum" % records[17]),
]
for n, (damages, first) in enumerate(rows):
    b = bytearray(good)
    cut, tail = None, False
    for d in damages.split():
        kind, _, r = d.partition("@")
        if kind == "tail":
            tail = True
            continue
        at = records[int(r) - 1]
        if kind == "flip" and at == records[-1]:
            b[at + 16] ^= 1  # the frame's checksum
        elif kind == "flip":
            b[at + 12] ^= 1  # the block's checksum
        elif kind == "size":
            struct.pack_into("<I", b, at + 4, 7)
        elif kind == "count":
            struct.pack_into("<I", b, at + 8, 3)
        elif kind == "cut":
            cut = at + 25
    if cut is not None:
        b = b[:cut]
    if tail:
        b += b"xyz"
    open("damage-%d.quor" % n, "wb").write(b)
    print("damage-%d.quor|%s|%s" % (n, damages, first))
PY
while IFS='|' read -r file damages first; do
  expect_error 1 "$file: damaged: $first" "$quor" -t -T1 "$file"
  want=$(cat err)
  for how in "-t -T2" "-t -T0" "-t -T4" "-d -c -T1" "-d -c -T3"; do
    # shellcheck disable=SC2086
    expect_error 1 "$first" "$quor" $how "$file"
    [ "$(cat err)" = "$want" ] || fail "$damages: $how says '$(cat err)', -T1 '$want'"
  done
  for t in 1 2 0; do
    stdin=$file expect_error 1 "(stdin): damaged: $first" "$quor" -t -T$t
    [ "$(sed 's/(stdin)/'"$file"'/' err)" = "$want" ] || fail "$damages: from a pipe at -T$t: $(cat err)"
  done
  "$quor" inspect "$file" >/dev/null 2>err
  grep -qF "$file: damaged: $first" err || fail "$damages: inspect: $(cat err)"
done <damage.table

# A frame from a later version, and what is not a whole frame.
bytes "${frame_hex:0:8}02${frame_hex:10}" >later.quor
expect_error 1 "later.quor: damaged: frame 1 (byte 0): the frame has format version 2; this quor reads version 1" \
  "$quor" -t later.quor
printf 'junk' >junk.quor
expect_error 1 "junk.quor: not a quor file (it starts with 6a 75 6e 6b)" "$quor" -d -c junk.quor
: >empty.quor
expect_error 1 "empty.quor: empty, not a quor file" "$quor" -d -c empty.quor
bytes "$frame_hex" >twice.quor && printf 'x' >>twice.quor
expect_error 1 "twice.quor: damaged: unexpected bytes after frame 1 (byte 151): 78" "$quor" -t twice.quor
bytes "${frame_hex:0:254}" >early.quor
expect_error 1 "early.quor: damaged: the file ends at byte 127, inside frame 1 before its end record" \
  "$quor" -t early.quor

# Sizes a file states are checked before anything is allocated for them,
# and reading stops at what the input holds.
unsanitized_only "memory limits" && {
  cases=$((cases + 1))
  timeout 10 bash -c "ulimit -v 100000; exec '$quor' -d -c /dev/zero" >/dev/null 2>err
  expect_text err "/dev/zero: not a quor file (it starts with 00 00 00 00)" "-d on /dev/zero"
  bytes '77ee0000 00ca9a3b 00000016' >huge.quor
  expect_error 1 "huge.quor: malformed block: its header counts 1000000000 values, more than the 52377643 a block holds" \
    bash -c "ulimit -v 100000; exec '$quor' -d -c huge.quor"
  # Blocks of the largest size, the first claiming to be the longest block.
  head -c 4 /dev/zero | "$quor" -B 52377643 -c | head -c 16 >claim.quor
  bytes '01000000 07000010 2b381f03 0000000000000000' >>claim.quor
  head -c 100000 /dev/zero >>claim.quor
  # A file and a pipe of the same bytes: the same message.
  expect_error 1 "claim.quor: damaged: block 1 of frame 1 (byte 16): the file ends inside the block, at byte 100036" \
    bash -c "ulimit -v 100000; exec '$quor' -t claim.quor"
  expect_error 1 "(stdin): damaged: block 1 of frame 1 (byte 16): the file ends inside the block, at byte 100036" \
    bash -c "cat claim.quor | (ulimit -v 100000; exec '$quor' -t)"
  # More values than one block holds, through pipes, in bounded memory.
  cases=$((cases + 1))
  n=$(head -c $((4 * 52377644)) /dev/zero | bash -c "ulimit -v 200000; '$quor' -q | '$quor' -d" | wc -c)
  [ "$n" -eq $((4 * 52377644)) ] || fail "52377644 values through pipes came back as $n bytes"
  # Threads with the largest blocks: the memory of one, not of two.
  cases=$((cases + 1))
  n=$(head -c $((8 * 52377643)) /dev/zero | bash -c "ulimit -v 800000; '$quor' -q -T2 -B 52377643 -c | '$quor' -d -T2 -c" | wc -c)
  [ "$n" -eq $((8 * 52377643)) ] || fail "two blocks of 52377643 values at -T2 came back as $n bytes"
  # Memory that runs out is called so.
  expect_error 1 "(stdin): out of memory" \
    bash -c "head -c 160000000 /dev/zero | (ulimit -v 150000; exec '$quor' -B 40M -c)"
}


finish
