#!/usr/bin/env bash
# The command line: help, version, usage errors, command words, grouped and
# long options, summaries.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
make_example_inputs
make_twenty_text
make_sensor_text

expect_ok "$quor" --help
expect_text out "Usage: quor [COMMAND] [OPTIONS] [FILE...]" "--help"
expect_ok "$quor" -V
expect_text out "quor $version" "--version"
expect_text out "${QUOR_GUID:?the tests pass the module GUID in QUOR_GUID}" "--version"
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
# quor.exe expands wildcards itself, as no shell does it on Windows.
if [ "$platform" = windows ]; then
  cp v.quor v2.quor
  expect_ok "$quor" -l 'v*.quor'
  expect_text out "bare   v.quor" "-l v*.quor"
  expect_text out "bare   v2.quor" "-l v*.quor"
  expect_error 1 "x*.quor: cannot open" "$quor" -l 'x*.quor'
fi

# A command word before the first file, after options.
expect_ok "$quor" -f decompress v.quor -o w
expect_same w v.raw "-f decompress FILE"
# -d writes values, -t does not: together they ask for two commands.
expect_error 2 "'-d' and '-t' ask for different commands (decompress, test)" "$quor" -d -t v.quor
expect_error 2 "'test' and '-d' ask for different commands (test, decompress)" "$quor" test -d v.quor
expect_ok "$quor" -t v.quor
expect_text err "v.quor: OK, 1 block, 3 values" "-t tests"
# Sizes as zstd and xz take them: K, Ki, KiB and KB are 1024, and so for M.
expect_ok "$quor" --text -B 1024 sensor.txt -o b1024.quor
n=0
for size in 1K 1k 1Ki 1KiB 1KB; do
  n=$((n + 1))  # numbered: Windows names ignore case
  expect_ok "$quor" --text -B $size sensor.txt -o b$n.quor
  expect_same b1024.quor b$n.quor "-B $size"
done
expect_ok "$quor" --text -B 1MiB -c v.txt
expect_error 2 "option -B needs a number, not '1KiBs'" "$quor" -B 1KiBs v.txt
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


finish
