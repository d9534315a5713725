#!/usr/bin/env bash
# The disk-full cases of installer_fatal_test: a 256 KB tmpfs as the
# destination (and as the temporary-files folder), named to the test program
# in ZOL_SMALL_FS, unmounted at the end. Needs root; skipped (exit 77) when
# not root or when the mount fails.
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
set +e
ZOL_SMALL_FS=$mnt "$run" "$exe" --gtest_filter='DiskFull.*'
rc=$?
set -e
exit $rc
