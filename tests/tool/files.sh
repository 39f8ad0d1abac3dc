#!/usr/bin/env bash
# Files: -t and -l, kept attributes, names outside ASCII, --rm, long names,
# special files as outputs, the progress line.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
make_example_inputs
make_twenty_text
make_sensor_text

# -t and -l: checks and listings without writing anything.
"$quor" -q --text -B 16 twenty.txt -o twenty.quor
"$quor" -q --text sensor.txt
expect_ok "$quor" -t twenty.quor sensor.txt.quor
expect_text err "twenty.quor: OK, 2 blocks, 20 values" "-t"
expect_ok "$quor" -l twenty.quor v.quor
expect_text out "frames   blocks       values     compressed   uncompressed    ratio  checksum          kind   name" "-l heading"
expect_text out "     1        2           20            151             80    0.530  51535b14a173b9d8  text   twenty.quor" "-l"
expect_text out "     -        1            3             43             12    0.279  -                 bare   v.quor" "-l bare block"
# A bare block has no records to list from: -l checks it as -t does, and
# never reads past a block shorter than its header.
bytes '77ee0000' >short.blk
expect_error 1 "short.blk: malformed block: the block is 4 bytes, shorter than its 8-byte header" "$quor" -l short.blk
bytes '77ee0000 05000000 01000000' >words.raw
expect_error 1 "words.raw: malformed block: the table header length" "$quor" -l words.raw
# Values made from text: the size -d writes is that of their lines.
printf '7\n100000\n' >lines.txt
"$quor" -q --text lines.txt || fail "cannot compress lines.txt"
expect_ok "$quor" -l lines.txt.quor
expect_text out "            2             68              9    0.132" "-l of text: the lines' size"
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

# --rm removes a source only where its output is kept: not into a device or
# a FIFO; and, as gzip and zstd do, not a source with other hard links or
# named through a symbolic link, unless -f.
cp v.txt keep.txt && cp v.quor keep.quor
posix_only "--rm into special files" && {
  expect_error 1 "keep.txt: --rm keeps it: /dev/null is not a file that keeps the output" \
    "$quor" --rm --text keep.txt -o /dev/null
  expect_error 1 "keep.quor: --rm keeps it: /dev/null is not a file that keeps the output" \
    "$quor" -d --rm keep.quor -o /dev/null
  mkfifo rm-fifo
  expect_error 1 "keep.txt: --rm keeps it: rm-fifo is not a file that keeps the output" \
    "$quor" --rm --text keep.txt -o rm-fifo
  [ -f keep.txt ] && [ -f keep.quor ] || fail "--rm removed a source whose output was not kept"
  ln keep.txt linked.txt
  expect_error 1 "keep.txt: has 1 other link; use -f to remove it with --rm anyway" "$quor" --rm --text keep.txt
  [ -f keep.txt ] && [ ! -e keep.txt.quor ] || fail "--rm of a file with another link"
  expect_ok "$quor" -f --rm --text keep.txt
  [ ! -e keep.txt ] && [ -f linked.txt ] || fail "-f --rm of a file with another link"
  ln -s linked.txt symlink.txt
  expect_error 1 "symlink.txt: is a symbolic link; use -f to follow it" "$quor" --text symlink.txt
  [ ! -e symlink.txt.quor ] || fail "a symbolic link was followed"
  expect_ok "$quor" --text -c symlink.txt
  expect_ok "$quor" -f --text symlink.txt
  [ -f symlink.txt.quor ] || fail "-f does not follow a symbolic link"
}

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
  # A character device that is no console is no terminal: "> NUL" and
  # "< NUL" (here the null device Wine is handed) are written and read.
  cases=$((cases + 1))
  "$quor" -d -c v.quor >/dev/null 2>err || fail "-d -c into the null device: $(cat err)"
  stdin=/dev/null expect_error 1 "(stdin): empty, not a quor file" "$quor" -d -c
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
  # Values written to the terminal get no progress line among them.
  cases=$((cases + 1))
  "$quor" -q -B 4096 --text -c sensor.txt >slow-text.quor
  script -qec "(head -c 1000 slow-text.quor; sleep 1; tail -c +1001 slow-text.quor) | '$quor' -d -c" /dev/null \
    </dev/null >tty.out
  grep -q "^$(tail -1 sensor.txt)" tty.out || fail "-d --text -c on a terminal: no values: $(tail -c 300 tty.out)"
  grep -q 'MiB' tty.out && fail "a progress line among the values on a terminal"
}
expect_no_leftovers files


finish
