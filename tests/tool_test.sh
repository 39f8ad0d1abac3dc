#!/usr/bin/env bash
# Drives the quor tool as a user does: files, pipes, bad input, existing
# outputs, damaged files and faults of the system around it.
#
#   tool_test.sh QUOR GROUP VERSION [PLATFORM]
#
# GROUP is compress, decompress, container, inspect, command-line, files or
# faults. PLATFORM is linux (the default), linux-sanitized (a build with
# sanitizers, whose reserved address space rules out memory limits) or
# windows, for quor.exe run under Wine through the launcher script QUOR; it
# leaves out what only a POSIX system has (signals, file-size limits, FIFOs,
# devices, other users).
set -uo pipefail
quor=$1 group=$2 version=$3 platform=${4:-linux}
work=$(mktemp -d "${TMPDIR:-/tmp}/quor-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

cases=0 failures=0
fail() { echo "FAIL [$group]: $*" >&2; failures=$((failures + 1)); }
note() { echo "note [$group]: $*"; }
posix_only() { [[ $platform == linux* ]] || { note "$1: not on $platform"; return 1; }; }
unsanitized_only() { [ "$platform" = linux ] || { note "$1: not on $platform"; return 1; }; }

# Runs a command with stdin from $stdin (default /dev/null); keeps its output
# in the files out and err and its exit status in rc.
run() { "$@" <"${stdin:-/dev/null}" >out 2>err; rc=$?; }
expect_ok() {
  cases=$((cases + 1)); run "$@"
  [ "$rc" -eq 0 ] || fail "'$*' exited $rc: $(cat err)"
}
# expect_error STATUS TEXT COMMAND...: fails with STATUS and one line on
# stderr that holds TEXT.
expect_error() {
  local status=$1 text=$2; shift 2
  cases=$((cases + 1)); run "$@"
  [ "$rc" -eq "$status" ] || fail "'$*' exited $rc, not $status"
  grep -qF -- "$text" err || fail "'$*': stderr lacks '$text': $(cat err)"
  [ "$status" -eq 2 ] || [ "$(wc -l <err)" -eq 1 ] || fail "'$*': stderr is not one line: $(cat err)"
}
expect_same() { cmp -s "$1" "$2" || fail "$3: $1 and $2 differ"; }
expect_text() { grep -qF -- "$2" "$1" || fail "$3: $1 lacks '$2': $(head -c 2000 "$1")"; }
# No temporary output file may be left behind.
expect_no_leftovers() {
  local left; left=$(find . -name '.*.??????' -type f)
  [ -z "$left" ] || fail "$1: left behind: $left"
}
bytes() { printf "$(tr -d ' \n' <<<"$1" | sed 's/../\\x&/g')"; }
hex() { od -An -v -tx1 "$1" | tr -d ' \n'; }
# expect_terminal_refusal COMMAND TEXT: run on a terminal (a pseudo-terminal
# from script(1)), the command fails with TEXT.
have_terminal() { script -qec true /dev/null </dev/null >/dev/null 2>&1; }
expect_terminal_refusal() {
  posix_only "terminals" || return 0
  have_terminal || { note "no pseudo-terminal here; '$1' not tried on one"; return 0; }
  cases=$((cases + 1))
  script -qec "$1" /dev/null </dev/null >tty.out && fail "'$1' succeeded on a terminal"
  expect_text tty.out "$2" "'$1' on a terminal"
}
# make_words KIND N FILE: N values as little-endian words; KIND is sensor (a
# slow swing with noise) or random.
make_words() {
  LC_ALL=C awk -v n="$2" -v kind="$1" 'BEGIN { srand(7); for (i = 0; i < n; i++) {
      if (kind == "sensor") v = 50000 + int(2000 * sin(i / 50)) + int(rand() * 8)
      else v = int(rand() * 65536) * 65536 + int(rand() * 65536)
      printf "%c%c%c%c", v % 256, int(v / 256) % 256, int(v / 65536) % 256, int(v / 16777216) % 256 } }' >"$3"
}

# The block of 100, 101, 99, as the library makes it: a bare block.
example_hex=77ee00000300000000000016000405060709 # header, table length, first widths
example_hex+=0a0b20010203040506070809000000011cc811800080000000
# The file docs/FORMAT.md works through: 100 to 119 from text, blocks of 16.
frame_hex=8f51564c0101000010000000a338da1c          # frame header
frame_hex+=0100000037000000100000003ec861c9a9f533f0 # block record: coded, 55 bytes, 16 values
frame_hex+=77ee00001000000000000016                 # the library's block of 100 to 115
frame_hex+=0004050607090a0b20010203040506070809000000011cc810204081020408102040810200001000000000
frame_hex+=02000000100000000400000026fdd8bb7830d516 # block record: stored, 16 bytes, 4 values
frame_hex+=74000000750000007600000077000000         # 116 to 119
frame_hex+=00000000020000001400000000000000d8b973a1145b5351 # end: 2 blocks, 20 values, checksum
printf '100 101\n99\n' >v.txt
bytes '64000000 65000000 63000000' >v.raw
bytes "$example_hex" >v.quor
seq 100 119 >twenty.txt
awk 'BEGIN { srand(7); for (i = 0; i < 20000; i++) printf "%d\n", 50000 + int(2000 * sin(i / 50)) + int(rand() * 8) }' \
  >sensor.txt

case $group in
compress)
  expect_ok "$quor" --text -B 16 twenty.txt
  [ "$(hex twenty.txt.quor)" = "$frame_hex" ] || fail "the worked example of FORMAT.md: $(hex twenty.txt.quor)"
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

  cp v.txt a.txt && cp v.txt b.txt
  expect_error 1 "missing.txt: cannot open: No such file or directory" "$quor" -q --text a.txt missing.txt b.txt
  [ -f a.txt.quor ] && [ -f b.txt.quor ] || fail "one missing input stopped the others"
  expect_error 1 "v.quor: already ends in .quor" "$quor" v.quor
  expect_terminal_refusal "'$quor' -c v.raw" "(stdout): refusing to write binary data to a terminal"
  expect_no_leftovers compress
  ;;

decompress)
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
  ;;

container)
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
    expect_error 1 "claim.quor: damaged: block 1 of frame 1 (byte 16): the block's 268435463 bytes go past the end of the file" \
      bash -c "ulimit -v 100000; exec '$quor' -t claim.quor"
    expect_error 1 "(stdin): damaged: block 1 of frame 1 (byte 16): the file ends inside the block, at byte 100036" \
      bash -c "cat claim.quor | (ulimit -v 100000; exec '$quor' -t)"
    # More values than one block holds, through pipes, in bounded memory.
    cases=$((cases + 1))
    n=$(head -c $((4 * 52377644)) /dev/zero | bash -c "ulimit -v 200000; '$quor' -q | '$quor' -d" | wc -c)
    [ "$n" -eq $((4 * 52377644)) ] || fail "52377644 values through pipes came back as $n bytes"
    # Memory that runs out is called so.
    expect_error 1 "(stdin): out of memory" \
      bash -c "head -c 160000000 /dev/zero | (ulimit -v 150000; exec '$quor' -B 40M -c)"
  }
  ;;

inspect)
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
  # Blocks each sound, yet not the values the frame's checksum was taken of.
  bytes "${frame_hex:0:300}00" >wrongsum.quor
  expect_error 1 "wrongsum.quor: damaged: frame 1: the values do not match the frame's checksum" \
    "$quor" inspect wrongsum.quor
  expect_text out "checksum 00535b14a173b9d8: the values do not match it" "frame checksum"
  ;;

command-line)
  expect_ok "$quor" --help
  expect_text out "Usage: quor [COMMAND] [OPTIONS] [FILE...]" "--help"
  expect_ok "$quor" -V
  expect_text out "quor $version" "--version"
  expect_text out "7D2F9A31-C4E8-4b07-9A5C-E18B60D3F294" "--version"
  while IFS='|' read -r text args; do
    # shellcheck disable=SC2086
    expect_error 2 "$text" "$quor" $args
  done <<'EOF'
unknown option '-x'|-x v.txt
unknown option '--fast'|--fast v.txt
-o and -c exclude each other|-c -o x v.txt
-o takes one input file, not 2|-o x a b
option -o needs a value|v.txt -o
list writes no file; -o does not apply|-l -o x v.quor
'inspect' and '-d' ask for different commands (inspect, decompress)|inspect -d v.quor
'-l' and 'decompress' ask for different commands (list, decompress)|-l decompress v.quor
option -T: at most 256 threads, not 1000|-T1000 v.txt
option --threads needs a number, not 'two'|--threads=two v.txt
option -B: a block holds 1 to 52377643 values, not 0|-B0 v.txt
option --block-size: a block holds 1 to 52377643 values, not 60M|--block-size 60M v.txt
--rm removes a source only once its output file is complete|--rm -c v.txt
EOF
  # A command word before the first file, after options.
  expect_ok "$quor" -f decompress v.quor -o w
  expect_same w v.raw "-f decompress FILE"
  expect_ok "$quor" -d -t v.quor
  expect_text err "v.quor: OK, 1 block, 3 values" "-d -t tests"
  cp v.txt ./-v
  expect_ok "$quor" --text -- -v
  expect_ok "$quor" -dqc --binary ./-v.quor
  expect_same out v.raw "a file named -v after --"
  expect_ok "$quor" -dqc v.quor
  expect_same out v.raw "grouped short options"
  expect_ok "$quor" --text -B16 twenty.txt -o twenty.quor
  expect_ok "$quor" --text --block-size=16 --threads=2 twenty.txt --output=twenty2.quor
  expect_same twenty.quor twenty2.quor "long and short forms of -B, -T and -o"
  expect_ok "$quor" -v --text v.txt -o z.quor
  expect_text err "v.txt: 3 values, 11 -> 72 bytes, 192.00 bits a value -> z.quor" "-v summary"
  expect_ok "$quor" -q --text v.txt -o q.quor
  [ ! -s err ] || fail "-q still printed: $(cat err)"
  ;;

files)
  # -t and -l: checks and listings without writing anything.
  "$quor" -q --text -B 16 twenty.txt -o twenty.quor
  "$quor" -q --text sensor.txt
  expect_ok "$quor" -t twenty.quor sensor.txt.quor
  expect_text err "twenty.quor: OK, 2 blocks, 20 values" "-t"
  expect_ok "$quor" -l twenty.quor v.quor
  expect_text out "frames   blocks       values     compressed   uncompressed    ratio  checksum          kind   name" "-l heading"
  expect_text out "     1        2           20            151             80    0.530  51535b14a173b9d8  text   twenty.quor" "-l"
  expect_text out "     -        1            3             43             12    0.279  -                 bare   v.quor" "-l bare block"
  cp sensor.txt.quor bad.quor
  printf '\x55' | dd of=bad.quor bs=1 seek=300 conv=notrunc status=none
  expect_error 1 "bad.quor: damaged: block 1 of frame 1 (byte 16): " "$quor" -t bad.quor
  [ ! -e bad ] || fail "-t wrote a file"

  # Modification time and permissions go to the output, both ways.
  cp sensor.txt kept.txt && chmod 640 kept.txt && touch -d '2001-02-03 04:05:06' kept.txt
  expect_ok "$quor" --text kept.txt
  mv kept.txt kept.orig
  expect_ok "$quor" -d kept.txt.quor
  cases=$((cases + 1))
  for f in kept.txt.quor kept.txt; do
    [ "$(stat -c %Y kept.orig)" = "$(stat -c %Y $f)" ] || fail "$f: modification time not kept"
    posix_only "permissions" >/dev/null && { [ "$(stat -c %a $f)" = 640 ] || fail "$f: permissions $(stat -c %a $f), not 640"; }
  done

  # Names outside ASCII, and outside any one ANSI code page on Windows, are
  # read, written, removed and named in messages as they are.
  name="données-数据-данные"
  cp sensor.txt "$name.txt"
  expect_ok "$quor" --rm --text "$name.txt"
  [ ! -e "$name.txt" ] && [ -f "$name.txt.quor" ] || fail "a UTF-8 name: no $name.txt.quor, or the source kept"
  expect_ok "$quor" -d "$name.txt.quor"
  expect_same "$name.txt" sensor.txt "a UTF-8 name"
  expect_error 1 "$name.txt: already exists; use -f to overwrite it" "$quor" -d "$name.txt.quor"
  expect_error 1 "missing-$name: cannot open: No such file or directory" "$quor" "missing-$name"

  # --rm removes the source only after success.
  cp sensor.txt gone.txt
  expect_ok "$quor" --rm --text gone.txt
  [ ! -e gone.txt ] && [ -f gone.txt.quor ] || fail "--rm did not remove gone.txt"
  expect_ok "$quor" --rm -d gone.txt.quor
  [ ! -e gone.txt.quor ] && cmp -s gone.txt sensor.txt || fail "--rm -d"
  cp bad.quor stay.quor
  expect_error 1 "stay.quor: damaged" "$quor" --rm -d stay.quor
  [ -f stay.quor ] || fail "--rm removed a source whose output failed"

  # A target name of 250 characters: the temporary name must still fit.
  posix_only "a 250-character name" && {
    long=$(printf 'n%.0s' $(seq 250))
    cp v.txt "$long"
    expect_ok "$quor" --text -o "$long.q" "$long"
    expect_ok "$quor" -d -c --binary "$long.q"
    expect_same out v.raw "a 250-character name"
  }

  # Into an existing special file: written into, never replaced.
  if [ "$platform" = windows ]; then
    expect_ok "$quor" -d -f v.quor -o NUL
    [ ! -e NUL ] || fail "-o NUL made a file"
  fi
  posix_only "special files" && {
    expect_ok "$quor" -d -f v.quor -o /dev/null
    [ -c /dev/null ] || fail "/dev/null is no longer a character device"
    mkfifo fifo
    cat fifo >from-fifo & reader=$!
    expect_ok "$quor" -d v.quor -o fifo
    wait $reader
    [ -p fifo ] || fail "the FIFO was replaced"
    expect_same from-fifo v.raw "through a FIFO"
    cases=$((cases + 1))
    "$quor" -d -f v.quor -o /dev/stdout </dev/null 2>err | cat >via-stdout || fail "-o /dev/stdout: $(cat err)"
    expect_same via-stdout v.raw "-o /dev/stdout"
    ls -a /dev | grep -q '^\.null\.' && fail "a temporary file was left in /dev"
    # A block device (a disk) is written into only with -f; never tried here.
    disk=$(find /dev -maxdepth 1 -type b 2>/dev/null | head -1)
    if [ -n "$disk" ]; then
      expect_error 1 "$disk: already exists; use -f to overwrite it" "$quor" -d v.quor -o "$disk"
    fi
  }

  # Progress: on a terminal only, never with -q.
  posix_only "progress line" && have_terminal && {
    make_words sensor 500000 slow.raw
    feed="(head -c 1000000 slow.raw; sleep 1; tail -c +1000001 slow.raw)"
    cases=$((cases + 1))
    script -qec "$feed | '$quor' -B 4096 -c >slow.quor" /dev/null </dev/null >tty.out
    grep -q 'quor: (stdin): .* MiB -> ' tty.out || fail "no progress line on a terminal: $(cat -v tty.out)"
    script -qec "$feed | '$quor' -q -B 4096 -c >slow.quor" /dev/null </dev/null >tty.out
    grep -q 'MiB' tty.out && fail "a progress line with -q: $(cat -v tty.out)"
    bash -c "$feed | '$quor' -B 4096 -c >slow.quor" 2>err
    [ ! -s err ] || fail "progress on a pipe: $(cat -v err)"
  }
  expect_no_leftovers files
  ;;

faults)
  make_words random 30000 src.raw
  cp src.raw src.orig
  # expect_clean_failure TARGET WHAT: no target, no temporary file, source intact.
  expect_clean_failure() {
    [ ! -e "$1" ] || fail "$2: $1 was left behind"
    expect_no_leftovers "$2"
    cmp -s src.raw src.orig || fail "$2: the source changed"
  }

  # Interrupted while the temporary file exists: ended as by the signal, and
  # nothing left. Wine turns SIGINT into Ctrl-C (a Windows program's exit
  # status then reads 58, from 0xC000013A); a SIGTERM ends a Windows program
  # at once, with no chance to clean up, so only Ctrl-C is tried there.
  signals=(INT TERM)
  [ "$platform" != windows ] || signals=(INT)
  set -m  # background jobs with signals at their defaults
  for sig in "${signals[@]}"; do
    cases=$((cases + 1))
    rm -f feed; mkfifo feed; exec 7<>feed
    "$quor" -B 1000 -o partial.quor <feed 2>err & pid=$!
    head -c 40000 src.raw >&7
    for _ in $(seq 100); do [ -n "$(find . -name '.partial.quor.*')" ] && break; sleep 0.1; done
    [ -n "$(find . -name '.partial.quor.*')" ] || fail "SIG$sig: no temporary file appeared"
    kill -s $sig $pid; wait $pid; rc=$?
    exec 7>&-
    expected=$((128 + $(kill -l $sig))); [ "$platform" != windows ] || expected=58
    [ $rc -eq $expected ] || fail "SIG$sig: exit $rc, not $expected"
    expect_clean_failure partial.quor "SIG$sig"
  done
  set +m
  posix_only "full disks, file-size limits and permissions" || {
    echo "$group: $cases cases, $failures failed"; [ "$failures" -eq 0 ]; exit; }

  cases=$((cases + 1))
  "$quor" -c src.raw >/dev/full 2>err; rc=$?
  [ $rc -eq 1 ] && grep -qF "(stdout): cannot write: No space left on device" err || fail "/dev/full: $rc $(cat err)"

  # A file-size limit below the output, with SIGXFSZ at its default and ignored.
  for how in default ignored; do
    cases=$((cases + 1))
    ignore=""; [ $how = ignored ] && ignore="trap '' XFSZ;"
    bash -c "$ignore ulimit -f 50; exec '$quor' src.raw" 2>err; rc=$?
    [ $rc -eq 1 ] || fail "ulimit -f, SIGXFSZ $how: exit $rc"
    expect_text err "src.raw.quor: cannot write: File too large" "ulimit -f, SIGXFSZ $how"
    expect_clean_failure src.raw.quor "ulimit -f, SIGXFSZ $how"
  done

  # As a user other than root: an unreadable source among good ones, and a
  # folder that cannot be written. Root reads and writes anything, so as root
  # these run as nobody.
  as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    if command -v setpriv >/dev/null; then
      as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    else
      note "no setpriv: permission faults not tried"; exit 0
    fi
  fi
  mkdir users && cp src.raw users/a.raw && cp src.raw users/secret.raw && cp src.raw users/b.raw
  mkdir users/ro && cp src.raw users/ro/c.raw
  [ "$(id -u)" -eq 0 ] && chown -R 65534:65534 users
  chmod 000 users/secret.raw
  chmod 555 users/ro
  chmod 755 "$work"
  cd users
  expect_error 1 "secret.raw: cannot open: Permission denied" "${as_user[@]}" "$quor" -q a.raw secret.raw b.raw
  [ -f a.raw.quor ] && [ -f b.raw.quor ] && [ ! -e secret.raw.quor ] || fail "unreadable source: $(ls)"
  expect_error 1 "ro/c.raw.quor: cannot create: Permission denied" "${as_user[@]}" "$quor" ro/c.raw
  [ "$(ls -A ro)" = c.raw ] || fail "read-only folder: $(ls -A ro)"
  cmp -s ro/c.raw ../src.orig || fail "read-only folder: the source changed"
  cd ..
  ;;

*)
  echo "unknown group $group" >&2
  exit 2
  ;;
esac

echo "$group: $cases cases, $failures failed"
[ "$failures" -eq 0 ]
