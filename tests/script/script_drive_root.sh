#!/usr/bin/env bash
# Runs the Delete test at a drive root: maps a spare drive letter of the test
# prefix to a fresh scratch folder (marked so the test knows it), runs the
# test program with ZOL_SCRIPT_ROOT_DRIVE naming the letter, and removes both.
#   script_drive_root.sh BIN_DIR
set -euo pipefail
bin=$1
build=$(cd "$bin/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
runner=$(dirname "$0")/../../scripts/wine-run
# The first run makes the prefix; its drive folder exists afterwards.
"$runner" "$bin/script_delete_test.exe" --gtest_filter=-* >/dev/null
root=$(mktemp -d "$build/script-drive-root.XXXXXX")
touch "$root/zol-scratch-drive"
letter=
for l in r s t u v w x y; do
  if [ ! -e "$WINEPREFIX/dosdevices/$l:" ] && [ ! -L "$WINEPREFIX/dosdevices/$l:" ]; then
    letter=$l
    break
  fi
done
if [ -z "$letter" ]; then
  echo "no spare drive letter"; rm -rf "$root"; exit 1
fi
ln -s "$root" "$WINEPREFIX/dosdevices/$letter:"
trap 'rm -f "$WINEPREFIX/dosdevices/$letter:"; rm -rf "$root"' EXIT
ZOL_SCRIPT_ROOT_DRIVE=$(echo "$letter" | tr a-z A-Z): \
  "$runner" "$bin/script_delete_test.exe" --gtest_filter='*DriveRoot*'
