#!/usr/bin/env bash
# Drives the quor tool as a user does: files, pipes, bad input, existing
# outputs and malformed blocks. Usage: tool_test.sh QUOR GROUP VERSION
# where GROUP is compress, decompress, inspect or command-line.
set -uo pipefail
quor=$1 group=$2 version=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/quor-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

cases=0 failures=0
fail() { echo "FAIL [$group]: $*" >&2; failures=$((failures + 1)); }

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
expect_terminal_refusal() {
  if ! script -qec true /dev/null </dev/null >/dev/null 2>&1; then
    echo "note: no pseudo-terminal here; '$1' not tried on one"
    return 0
  fi
  cases=$((cases + 1))
  script -qec "$1" /dev/null </dev/null >tty.out && fail "'$1' succeeded on a terminal"
  expect_text tty.out "$2" "'$1' on a terminal"
}

# The worked example of the block format: 100, 101, 99.
example_hex=77ee00000300000000000016000405060709 # header, table length, first widths
example_hex+=0a0b20010203040506070809000000011cc811800080000000
printf '100 101\n99\n' >v.txt
bytes '64000000 65000000 63000000' >v.raw
bytes "$example_hex" >v.quor
awk 'BEGIN { srand(7); for (i = 0; i < 20000; i++) printf "%d\n", 50000 + int(2000 * sin(i / 50)) + int(rand() * 8) }' \
  >sensor.txt

case $group in
compress)
  expect_ok "$quor" --text v.txt
  [ "$(hex v.txt.quor)" = "$example_hex" ] || fail "block of 100 101 99: $(hex v.txt.quor)"
  [ -f v.txt ] || fail "the source file was removed"

  cases=$((cases + 1))
  [ "$(cat v.raw | "$quor" | "$quor" -d | hex /dev/stdin)" = "$(hex v.raw)" ] || fail "raw round trip through pipes"
  stdin=v.raw expect_ok "$quor" -c
  expect_same out v.quor "raw words from stdin"

  expect_ok "$quor" compress --text sensor.txt -o sensor.quor
  expect_ok "$quor" decompress --text sensor.quor -o sensor.back
  expect_same sensor.txt sensor.back "decimal round trip of 20000 values"
  expect_ok "$quor" -d sensor.quor -o sensor.raw
  expect_ok "$quor" sensor.raw
  expect_same sensor.raw.quor sensor.quor "raw round trip of 20000 values"

  echo keep >v.txt.quor
  expect_error 1 "v.txt.quor: already exists; use -f" "$quor" --text v.txt
  [ "$(cat v.txt.quor)" = keep ] || fail "an existing output was changed"
  expect_ok "$quor" -f --text v.txt
  expect_same v.txt.quor v.quor "-f overwrites"

  printf '1 2\n3 x4 5\n' >bad.txt
  expect_error 1 "bad.txt: line 2: 'x4' is not a number" "$quor" --text bad.txt
  [ ! -e bad.txt.quor ] || fail "bad input left an output file"
  printf '7\n4294967296\n' >big.txt
  expect_error 1 "big.txt: line 2: '4294967296' is not a number from 0 to 4294967295" "$quor" --text big.txt
  printf 'abcde' >odd.raw
  expect_error 1 "odd.raw: 5 bytes are not whole 32-bit values" "$quor" odd.raw
  cases=$((cases + 1))
  head -c $((4 * 52377644)) /dev/zero | "$quor" -c >/dev/null 2>err && fail "one value too many was accepted"
  expect_text err "(stdin): more than 52377643 values, the most one block holds" "one value too many"

  cp v.txt a.txt && cp v.txt b.txt
  expect_error 1 "missing.txt: cannot open: No such file or directory" "$quor" -q --text a.txt missing.txt b.txt
  [ -f a.txt.quor ] && [ -f b.txt.quor ] || fail "one missing input stopped the others"
  expect_error 1 "v.quor: already ends in .quor" "$quor" v.quor
  expect_terminal_refusal "'$quor' --text -c v.txt" "(stdout): refusing to write binary data to a terminal"
  expect_no_leftovers compress
  ;;

decompress)
  expect_ok "$quor" -d v.quor
  expect_same v v.raw "block to raw words"
  expect_ok "$quor" decompress --text -c v.quor
  [ "$(cat out)" = "$(printf '100\n101\n99')" ] || fail "decimal output: $(cat out)"
  stdin=v.quor expect_ok "$quor" -d
  expect_same out v.raw "block from stdin"

  head -c 38 v.quor >cut.quor
  expect_error 1 "cut.quor: not a valid block: the block ends at byte 38, before the end code, after 3 values; the last code, cut short, starts at byte 37, bit 1" \
    "$quor" -d cut.quor
  [ ! -e cut ] || fail "a malformed block left an output file"
  bytes '77ee0000 05000000' >short.quor
  expect_error 1 "short.quor: not a valid block: the block ends at byte 8, inside the table header length" "$quor" -d short.quor

  expect_error 1 "v.txt: name does not end in .quor; use -o or -c" "$quor" -d v.txt
  echo keep >v
  expect_error 1 "v: already exists; use -f to overwrite it" "$quor" -d v.quor
  [ "$(cat v)" = keep ] || fail "an existing output was changed"
  expect_error 1 "v.quor: is the input file itself" "$quor" -d -f v.quor -o v.quor
  expect_same v.quor <(bytes "$example_hex") "the input after -o onto itself"
  expect_error 1 "no/such/dir/v: cannot create: No such file or directory" "$quor" -d v.quor -o no/such/dir/v
  cases=$((cases + 1))
  "$quor" -q --text sensor.txt -o sensor.quor || fail "cannot compress sensor.txt"
  "$quor" -d -c sensor.quor >/dev/full 2>err
  [ $? -eq 1 ] || fail "a write error went unnoticed"
  expect_text err "(stdout): cannot write: No space left on device" "write error"
  expect_terminal_refusal "'$quor' -d" "(stdin): refusing to read binary data from a terminal"
  expect_no_leftovers decompress
  ;;

inspect)
  expect_ok "$quor" inspect v.quor
  expect_text out "v.quor: 43 bytes, a sound block of 3 values" "sound block"
  expect_text out "decoded count   3 values before the end code at byte 37, bit 1" "sound block"
  expect_text out "bits per value  114.67 for the whole block, 8.33 for the value codes alone" "sound block"
  expect_text out "      1      2       5  1 to 16                       2   66.7%" "class histogram"
  expect_text out "library         decompresses it to 3 values" "sound block"
  expect_ok "$quor" -l -v v.quor
  expect_text out "byte 36, bit 2       class 1,  7 bits, difference          -2, value         99" "code listing"

  # name | block | where and why reading stops
  while IFS='|' read -r name block why; do
    bytes "$block" >case.quor
    stdin=case.quor expect_error 1 "(stdin): malformed block: $why" "$quor" inspect
    expect_text out "stops           $why" "$name"
    expect_text out "library         refuses it" "$name"
  done <<'EOF'
short header|77ee0000 0300|the block is 6 bytes, shorter than its 8-byte header (byte 6, bit 0)
table past the end|77ee0000 00000000 000000ff 00000000|the table header length 255 points past the end of the block, which has room for 4 bytes (byte 8, bit 0)
cut end code|77ee0000 03000000 00000016 00040506 07090a0b 20010203 04050607 08090000 00011cc8 118000|the block ends at byte 39, before the end code, after 3 values; the last code, cut short, starts at byte 37, bit 1
unknown prefix|77ee0000 00000000 00000016 00040506 07090a0b 20010203 04050607 08090000 00010010 0000000000|a 12-bit prefix names no class, after 0 values (byte 34, bit 0)
sixteen zeros|77ee0000 01000000 00000016 00040506 07090a0b 20010203 04050607 08090000 00018000 0000000000|16 zero bits in a row are neither a class prefix nor the end code, after 1 values (byte 34, bit 1)
count mismatch|77ee0000 04000000 00000016 00040506 07090a0b 20010203 04050607 08090000 00011cc8 11800080 000000|the stream holds 3 values but the header says 4; the end code is at byte 37, bit 1
EOF

  bytes "78563412 ${example_hex:8}" >magic.quor
  expect_ok "$quor" inspect magic.quor
  expect_text out "0x12345678, not 0x0000ee77 (readers do not check it)" "other magic"
  head -c 38 v.quor >cut.quor
  expect_error 1 "cut.quor: malformed block" "$quor" inspect v.quor cut.quor magic.quor
  expect_text out "v.quor: 43 bytes, a sound block" "several blocks"
  expect_text out "magic.quor: 43 bytes, a sound block" "several blocks"
  ;;

command-line)
  expect_ok "$quor" --help
  expect_text out "Usage: quor [COMMAND] [OPTIONS] [FILE...]" "--help"
  expect_ok "$quor" -V
  expect_text out "quor $version" "--version"
  expect_text out "7D2F9A31-C4E8-4b07-9A5C-E18B60D3F294" "--version"
  expect_error 2 "unknown option '-x'" "$quor" -x v.txt
  expect_error 2 "unknown option '--fast'" "$quor" --fast v.txt
  expect_error 2 "-o and -c exclude each other" "$quor" -c -o x v.txt
  expect_error 2 "-o takes one input file, not 2" "$quor" -o x a b
  expect_error 2 "option -o needs a file name" "$quor" v.txt -o
  expect_error 2 "-o does not apply" "$quor" inspect -o x v.quor
  expect_error 2 "-c with several inputs" "$quor" -c a b
  cp v.txt ./-v
  expect_ok "$quor" --text -- -v
  expect_same ./-v.quor v.quor "a file named -v after --"
  expect_ok "$quor" -dqc v.quor
  expect_same out v.raw "grouped short options"
  expect_ok "$quor" --text --output=y.quor v.txt
  expect_same y.quor v.quor "--output=FILE"
  expect_ok "$quor" -v --text v.txt -o z.quor
  expect_text err "v.txt: 3 values, 12 -> 43 bytes, 114.67 bits a value -> z.quor" "-v summary"
  expect_ok "$quor" -q --text v.txt -o q.quor
  [ ! -s err ] || fail "-q still printed: $(cat err)"
  ;;

*)
  echo "unknown group $group" >&2
  exit 2
  ;;
esac

echo "$group: $cases cases, $failures failed"
[ "$failures" -eq 0 ]
