# Sourced by the end-to-end scripts of this folder (argument: the bin dir):
# bin, run (scripts/wine-run), a work folder removed at exit, and fail(),
# which counts failures in fails.
bin=$(cd "$1" && pwd)
run="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/wine-run"
# The module runs from the work folder: keep it, and the driver, in the build
# tree's Wine prefix.
export ZOL_BUILD_DIR=${ZOL_BUILD_DIR:-$(dirname "$bin")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
