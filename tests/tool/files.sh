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


finish
