#!/usr/bin/env bash
# Runs the Delete test on links to folders: makes a scratch destination with
# links (Unix symlinks, which Wine shows as links to folders) to a folder
# beside it, runs the test program with ZOL_SCRIPT_LINK_ROOT naming the
# scratch folder, and removes it.
#   script_folder_links.sh BIN_DIR
set -euo pipefail
bin=$1
build=$(cd "$bin/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
runner=$(dirname "$0")/../../scripts/wine-run
root=$(mktemp -d "$build/script-links.XXXXXX")
trap 'rm -rf "$root"' EXIT
touch "$root/zol-scratch-links"
mkdir -p "$root/outside/deep" "$root/dest/sub"
echo keep > "$root/outside/victim.txt"
echo keep > "$root/outside/deep/victim.log"
ln -s "$root/outside" "$root/dest/link"
ln -s "$root/outside" "$root/dest/sub/inner"
echo data > "$root/dest/sub/own.txt"
echo data > "$root/dest/a.txt"
ZOL_SCRIPT_LINK_ROOT="Z:$(printf '%s' "$root" | tr '/' '\\')" \
  "$runner" "$bin/script_delete_test.exe" --gtest_filter='*FolderLink*'
