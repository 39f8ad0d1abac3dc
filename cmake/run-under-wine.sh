#!/bin/sh
# Runs a Windows program under Wine in the given prefix, without Wine's own
# chatter, and returns the program's exit code:
#
#   run-under-wine.sh PREFIX PROGRAM [ARGUMENTS...]
#
# The first run creates the prefix; runs that start at the same time wait for
# it. Mono and Gecko are left out, so creating a prefix never asks for them.
set -eu
[ $# -ge 2 ] || { echo "usage: $0 PREFIX PROGRAM [ARGUMENTS...]" >&2; exit 2; }
WINEPREFIX=$1
shift
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

ready="$WINEPREFIX.ready"
if [ ! -f "$ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$ready" ]; then
      wine wineboot --init >"$WINEPREFIX.log" 2>&1 || { cat "$WINEPREFIX.log" >&2; exit 1; }
      # The server that wineboot started quits soon after its last program;
      # let it go, so that the server below is one that lingers.
      wineserver --wait >/dev/null 2>&1 || true
      touch "$ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# Wine's server and its background programs outlive the program. Started
# along with the program they would hold its output open and keep the caller
# (CTest, the build) waiting; so a fresh server gets them started apart, with
# a program that does nothing. A running server is reused.
#
# Debian's wineserver command asks for a server that quits the moment its
# last program ends; a program that runs at that moment (CTest runs tests
# side by side) then fails with "wine client error: ... Connection reset by
# peer". The server asked for here stays 10 seconds after its last program,
# so consecutive runs share it and none meets one on its way out.
if wineserver -p10 </dev/null >/dev/null 2>&1; then
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
exec wine "$@"
