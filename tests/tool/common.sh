#!/usr/bin/env bash
# What every group of the tool's tests shares: its arguments, a temporary
# folder of its own, the helpers that run quor and check what it did, and the
# inputs a group makes for itself. A group file sources this, makes the inputs
# it needs, runs its cases and ends with finish.
#
#   GROUP.sh QUOR VERSION [PLATFORM]
#
# PLATFORM is linux (the default), linux-sanitized (a build with sanitizers,
# whose reserved address space rules out memory limits) or windows, for
# quor.exe run under Wine through the launcher script QUOR; it leaves out what
# only a POSIX system has (signals, file-size limits, FIFOs, devices, other
# users).
set -uo pipefail
quor=$1 version=$2 platform=${3:-linux}
group=$(basename "${BASH_SOURCE[1]}" .sh)
work=$(mktemp -d "${TMPDIR:-/tmp}/quor-test-$group.XXXXXX")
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

# The summary line, and the group's exit status.
finish() {
  echo "$group: $cases cases, $failures failed"
  [ "$failures" -eq 0 ]
  exit
}

# The block of 100, 101, 99, as the library makes it: a bare block.
example_hex=77ee00000300000000000016000405060709 # header, table length, first widths
example_hex+=0a0b20010203040506070809000000011cc811800080000000
# The file docs/CONTAINER_FORMAT.md works through: 100 to 119 from text, blocks of 16.
frame_hex=8f51564c0101000010000000a338da1c          # frame header
frame_hex+=0100000037000000100000003ec861c9a9f533f0 # block record: coded, 55 bytes, 16 values
frame_hex+=77ee00001000000000000016                 # the library's block of 100 to 115
frame_hex+=0004050607090a0b20010203040506070809000000011cc810204081020408102040810200001000000000
frame_hex+=02000000100000000400000026fdd8bb7830d516 # block record: stored, 16 bytes, 4 values
frame_hex+=74000000750000007600000077000000         # 116 to 119
frame_hex+=00000000020000001400000000000000d8b973a1145b5351 # end: 2 blocks, 20 values, checksum

# The values 100, 101, 99 as text (v.txt), as words (v.raw) and as the bare
# block above (v.quor).
make_example_inputs() {
  printf '100 101\n99\n' >v.txt
  bytes '64000000 65000000 63000000' >v.raw
  bytes "$example_hex" >v.quor
}
# 100 to 119 as text, the input of the worked example.
make_twenty_text() { seq 100 119 >twenty.txt; }
# 20000 values of a sensor as text.
make_sensor_text() {
  awk 'BEGIN { srand(7); for (i = 0; i < 20000; i++) printf "%d\n", 50000 + int(2000 * sin(i / 50)) + int(rand() * 8) }' \
    >sensor.txt
}
