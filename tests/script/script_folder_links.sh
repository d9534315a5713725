#!/usr/bin/env bash
# Runs the Delete test on links to folders: makes a scratch destination with
# links (Unix symlinks, which Wine shows as links to folders) to a folder
# beside it, and a tree to remove whole with such a link inside, runs the
# test program with ZOL_SCRIPT_LINK_ROOT naming the scratch folder, and
# removes it.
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
# A whole tree to remove, with names beyond MAX_PATH and a link inside, and a
# link in place of such a tree.
long_a=$(printf 'a%.0s' $(seq 120)) long_b=$(printf 'b%.0s' $(seq 120)) long_c=$(printf 'c%.0s' $(seq 60))
mkdir -p "$root/own/$long_a/$long_b"
echo data > "$root/own/$long_a/$long_b/$long_c.txt"
echo data > "$root/own/plain.txt"
ln -s "$root/outside" "$root/own/$long_a/link"
ln -s "$root/outside" "$root/ownlink"
ZOL_SCRIPT_LINK_ROOT="Z:$(printf '%s' "$root" | tr '/' '\\')" \
  "$runner" "$bin/script_delete_test.exe" --gtest_filter='*FolderLink*'
