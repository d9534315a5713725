#!/usr/bin/env bash
# scripts/wine-run starts a program through the build's launcher (a child of
# a Windows process instead of one started straight from Unix). The program
# must not see a difference: the same command line, word for word, and its
# exit code passed on. The probe also names its parent, so a wine-run that
# quietly stopped using the launcher fails here.
#   wine_runner.sh <fault_probe.exe>
set -uo pipefail
probe=$1
run="$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-run"
launcher="$(dirname "$probe")/wine-launch.exe"
[ -f "$launcher" ] || { echo "FAIL: no launcher beside the probe ($launcher)"; exit 1; }
failed=0
check() {
  local direct launched direct_rc launched_rc try
  # A program started straight from Unix now and then loses its exit code
  # to a Wine crash at its end under load (why the launcher exists): the
  # direct run, only the reference here, gets three tries.
  for try in 1 2 3; do
    direct=$(ZOL_WINE_DIRECT=1 "$run" "$probe" "$@"); direct_rc=$?
    [ "$direct_rc" -eq 77 ] && [ -n "$direct" ] && break
  done
  launched=$("$run" "$probe" "$@"); launched_rc=$?
  printf 'direct:   %s (exit code %d)\nlaunched: %s (exit code %d)\n' \
    "$direct" "$direct_rc" "$launched" "$launched_rc"
  # Line 1: the command line; line 2: who started the probe.
  if [ "$(sed -n 1p <<<"$direct")" != "$(sed -n 1p <<<"$launched")" ] || [ -z "$direct" ]; then
    echo "FAIL: the launched program saw another command line"; failed=1
  fi
  if [ "$(sed -n 2p <<<"$launched")" != "parent wine-launch.exe" ]; then
    echo "FAIL: wine-run did not start the program through the launcher"; failed=1
  fi
  if [ "$(sed -n 2p <<<"$direct")" = "parent wine-launch.exe" ]; then
    echo "FAIL: ZOL_WINE_DIRECT=1 still went through the launcher"; failed=1
  fi
  if [ "$direct_rc" -ne 77 ] || [ "$launched_rc" -ne 77 ]; then
    echo "FAIL: both runs should end with the program's exit code 77"; failed=1
  fi
}
# Nothing after the mode: the launcher must not add a blank.
check line
# Blanks, an empty argument, quotes, backslashes inside, at the end and
# before a quote.
check line plain "two words" "" 'say "hi"' 'back\slash' 'tail\' 'x\"y'
exit $failed
