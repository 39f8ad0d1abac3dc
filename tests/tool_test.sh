#!/usr/bin/env bash
# Drives the quor tool as a user does: files, pipes, bad input, existing
# outputs, damaged files and faults of the system around it. One group of
# cases a file in tool/, each standing alone over tool/common.sh.
#
#   tool_test.sh QUOR GROUP VERSION [PLATFORM]
#
# GROUP is compress, decompress, container, inspect, command-line, files or
# faults; PLATFORM is linux (the default), linux-sanitized or windows (see
# tool/common.sh).
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
[ $# -ge 3 ] && [ -f "$here/tool/$2.sh" ] || { echo "unknown group ${2:-}" >&2; exit 2; }
exec bash "$here/tool/$2.sh" "$1" "$3" "${4:-linux}"
