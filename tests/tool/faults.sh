#!/usr/bin/env bash
# Faults of the system around quor: signals, full disks, file-size limits,
# permissions.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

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

# A full disk and a file-size limit below the output, with SIGXFSZ at its
# default and ignored.
full_disk_and_size_limit() {
  cases=$((cases + 1))
  "$quor" -c src.raw >/dev/full 2>err; rc=$?
  [ $rc -eq 1 ] && grep -qF "(stdout): cannot write: No space left on device" err || fail "/dev/full: $rc $(cat err)"
  # What goes through the C library's standard output too.
  "$quor" -q src.raw -o src.quor || fail "cannot compress src.raw"
  for args in "-l src.quor" "--help" "--version"; do
    # shellcheck disable=SC2086
    expect_error 1 "(stdout): cannot write: No space left on device" bash -c "exec '$quor' $args >/dev/full"
  done

  for how in default ignored; do
    cases=$((cases + 1))
    ignore=""; [ $how = ignored ] && ignore="trap '' XFSZ;"
    bash -c "$ignore ulimit -f 50; exec '$quor' src.raw" 2>err; rc=$?
    [ $rc -eq 1 ] || fail "ulimit -f, SIGXFSZ $how: exit $rc"
    expect_text err "src.raw.quor: cannot write: File too large" "ulimit -f, SIGXFSZ $how"
    expect_clean_failure src.raw.quor "ulimit -f, SIGXFSZ $how"
  done
}

# As a user other than root: an unreadable source among good ones, and a
# folder that cannot be written. Root reads and writes anything, so as root
# these run as nobody.
permissions() {
  local as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    if command -v setpriv >/dev/null; then
      as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    else
      note "no setpriv: permission faults not tried"; return 0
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
}

if posix_only "full disks, file-size limits and permissions"; then
  full_disk_and_size_limit
  permissions
fi

finish
