#!/usr/bin/env bash
# The disk-full cases of installer_fatal_test: a 256 KB tmpfs as the
# destination (and as the temporary-files folder), named to the test program
# in ZOL_SMALL_FS, unmounted at the end. Needs root; skipped (exit 77) when
# not root or when the mount fails. Runs alone (RUN_SERIAL): it stops the
# prefix's Wine server, see below.
#   installer_fatal_disk_full.sh <installer_fatal_test.exe>
set -euo pipefail
exe=$1
run="$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-run"
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: mounting the small filesystem needs root"
  exit 77
fi
mnt=$(mktemp -d /tmp/zol-smallfs.XXXXXX)
if ! mount -t tmpfs -o size=256k tmpfs "$mnt" 2>/dev/null; then
  rmdir "$mnt"
  echo "SKIPPED: cannot mount a tmpfs here"
  exit 77
fi
trap 'umount "$mnt" 2>/dev/null || umount -l "$mnt"; rmdir "$mnt"' EXIT
# Wine's server opens the files its programs create. On the emulated 32-bit
# route a server still lingering from an earlier program lives in that
# program's private mount namespace, made before this mount: it would create
# the files in the empty folder under the small filesystem, where nothing
# fills up, while the program itself sees the small filesystem. So the server
# is stopped here, and the next one starts in a namespace that has the mount.
"$run" --stop-server "${WINEPREFIX:-$(cd "$(dirname "$exe")/.." && pwd)/wineprefix}"
set +e
ZOL_SMALL_FS=$mnt "$run" "$exe" --gtest_filter='DiskFull.*'
rc=$?
set -e
exit $rc
