#!/bin/sh
# HDF5's own programs use the filter through HDF5_PLUGIN_PATH alone:
# h5repack compresses a plain file with it and back, h5diff and h5dump read
# the results and quor.h5, a file an earlier version wrote, and every
# damaged chunk of quor-damaged.h5 is a read error, not a crash or data.
#
#   tools.sh PLUGIN_DIR FIXTURES_DIR H5REPACK H5DUMP H5DIFF
set -eu
plugin_dir=$1 fixtures=$2 h5repack=$3 h5dump=$4 h5diff=$5
export HDF5_PLUGIN_PATH="$plugin_dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$h5repack" -f UD=37873,0,0 "$fixtures/plain.h5" "$work/packed.h5"
filters=$("$h5dump" -p -H "$work/packed.h5" | grep -c "FILTER_ID 37873") || true
[ "$filters" = 5 ] || fail "h5repack gave $filters of 5 datasets the filter"
"$h5diff" "$fixtures/plain.h5" "$work/packed.h5" || fail "h5diff: the packed file differs"
[ "$(wc -c < "$work/packed.h5")" -lt "$(wc -c < "$fixtures/plain.h5")" ] || fail "the packed file is not smaller"

"$h5repack" -f NONE "$work/packed.h5" "$work/back.h5"
! "$h5dump" -p -H "$work/back.h5" | grep -q FILTER_ID || fail "h5repack -f NONE left a filter"
"$h5diff" "$fixtures/plain.h5" "$work/back.h5" || fail "h5diff: the unpacked file differs"

# h5dump prints the kept file as it prints the plain one (all but the name).
"$h5dump" "$fixtures/quor.h5" | sed 1d > "$work/quor.txt"
"$h5dump" "$fixtures/plain.h5" | sed 1d > "$work/plain.txt"
cmp -s "$work/quor.txt" "$work/plain.txt" || fail "h5dump reads quor.h5 otherwise than plain.h5"
"$h5diff" "$fixtures/plain.h5" "$fixtures/quor.h5" || fail "h5diff: quor.h5 differs"

for name in i4_be i4_le_3d u4_be_edges u4_le walk; do
  status=0
  "$h5dump" --enable-error-stack -d "/$name" "$fixtures/quor-damaged.h5" > "$work/out.txt" 2> "$work/err.txt" || status=$?
  [ "$status" = 1 ] || fail "h5dump of the damaged /$name ended with status $status"
  grep -q "quor: a chunk" "$work/err.txt" || fail "no read error from the filter for the damaged /$name"
done
echo "h5repack, h5diff and h5dump: all passed"
