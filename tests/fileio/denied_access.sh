#!/usr/bin/env bash
# Denied access for real: as root nothing is refused, so this test runs the
# engine as an ordinary user against a folder that user may not write, and
# expects the create failure the user would see (exit code 9, a "Cannot
# create" line). As root it first makes (once) the user "zoltest" and runs
# itself as that user; that user gets its own Wine prefix. Where 32-bit Wine
# runs emulated, scripts/wine-run keeps the user's own ids inside its
# namespace, so the refusal is the kernel's as on a native run.
#   denied_access.sh <bin dir>
set -euo pipefail
bin=$(cd "$1" && pwd)
. "$(dirname "$0")/../support/test_user.sh"
if [ "$(id -u)" -eq 0 ]; then
  zol_become_test_user "$bin" /tmp/zol-denied.XXXXXX zolwrite.exe extract-driver.exe
fi
work=${2:-$(mktemp -d)}
# The project's Wine runner picks the loader and makes the prefix on first use.
run="$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-run"
zol_test_user_prefix "$bin/extract-driver.exe"
printf 'payload\n' > "$work/payload.txt"
# One entry lands in the writable destination, one in a folder the user may
# not write (with nothing extracted at all the run would end with 10 instead).
"$run" "$bin/zolwrite.exe" "Z:$work/test.zol" "ok.txt=Z:$work/payload.txt" \
  "locked\\dir\\payload.txt=Z:$work/payload.txt" >/dev/null
mkdir -p "$work/dest/locked"
chmod 555 "$work/dest/locked"
set +e
out=$("$run" "$bin/extract-driver.exe" "Z:$work/test.zol" "Z:$work/dest" 2>&1)
rc=$?
set -e
printf '%s\n' "$out"
if [ "$rc" -ne 9 ]; then echo "FAIL: exit code $rc, expected 9"; exit 1; fi
if ! printf '%s\n' "$out" | grep -q "Cannot create"; then echo "FAIL: no 'Cannot create' line"; exit 1; fi
if [ -e "$work/dest/locked/dir" ]; then echo "FAIL: something was created in the locked folder"; exit 1; fi
if ! cmp -s "$work/payload.txt" "$work/dest/ok.txt"; then echo "FAIL: the writable entry was not extracted"; exit 1; fi
echo "denied access: exit 9 with its message"
