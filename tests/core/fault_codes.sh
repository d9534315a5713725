#!/usr/bin/env bash
# The exception codes of real faults, as the platform's Wine reports them: an
# access violation must be 0xC0000005 and an integer division by zero
# 0xC0000094, both in the program's own filter and in its exit code (Wine
# passes the low 8 bits on). Under an emulated CPU these depend on the
# fault-code shim of scripts/wine-run.
#   fault_codes.sh <fault_probe.exe>
set -uo pipefail
probe=$1
run="$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-run"
failed=0
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
while read -r fault code; do
  # Wine's own messages are kept apart from the probe's line and shown only
  # when the case fails, to say why Wine did not run the probe.
  out=$("$run" "$probe" "$fault" 2>"$errors")
  rc=$?
  bad=0
  want_rc=$((code & 0xff))
  printf '%s: exit code %d, printed "%s"\n' "$fault" "$rc" "$out"
  if ! printf '%s\n' "$out" | grep -qx "exception $code"; then
    echo "FAIL: $fault should report exception $code"; bad=1
  fi
  if [ "$rc" -ne "$want_rc" ]; then
    echo "FAIL: $fault should end with exit code $want_rc (low 8 bits of $code)"; bad=1
  fi
  if [ $bad -ne 0 ]; then echo "what Wine printed:"; cat "$errors"; failed=1; fi
done <<'CASES'
access 0xC0000005
divide 0xC0000094
CASES
exit $failed
