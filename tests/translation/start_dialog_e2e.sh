#!/usr/bin/env bash
# The translation block in the real module: a self-extracting file with a
# block put before its archive by zollang shows STARTDLG with its caption and
# buttons translated (relabelling and a translated message) and enlarged by
# the scale entry; the same file without the block shows the dialog as built.
#   start_dialog_e2e.sh <bin dir>
set -uo pipefail
source "$(dirname "$0")/e2e_setup.sh" "$1"
check() { grep -qF -- "$2" "$1" || fail "no line '$2' in $1"; }

printf 'hello\r\n' > "$work/readme.txt"
"$run" "$bin/zolwrite.exe" "Z:$work/plain.exe" --module "Z:$bin/zolsfx.exe" \
  "readme.txt=Z:$work/readme.txt" || fail "zolwrite"
entries=(--dialog STARTDLG "Tavlok self-extracting archive" "Selbstentpackendes Archiv"
         --dialog STARTDLG Cancel Abbrechen
         --dialog STARTDLG "Bro&wse..." "&Durchsuchen..."
         --message Extract Entpacken)
"$run" "$bin/zollang.exe" "Z:$work/plain.exe" "Z:$work/de.exe" "${entries[@]}" \
  --dialog STARTDLG "" "120*110" || fail "zollang"
"$run" "$bin/zollang.exe" "Z:$work/plain.exe" "Z:$work/utf16.exe" --utf16 \
  --dialog STARTDLG "Tavlok self-extracting archive" "Archiv in UTF-16" \
  --message Extract "Los \\\"jetzt\\\"" || fail "zollang --utf16"
"$run" "$bin/zollang.exe" "Z:$work/plain.exe" "Z:$work/rtl.exe" --dialog LTR LTR RTL \
  --dialog STARTDLG Cancel Abbrechen || fail "zollang RTL"

# Runs the module and drives its start dialog: the steps after the caption,
# then a shot and Cancel. The module ends with 255 (cancelled).
drive() {
  local exe=$1 caption=$2 out=$3; shift 3
  # Bounded: when the driver misses the dialog nobody cancels the module.
  timeout -k 5 120 "$run" "$work/$exe" > /dev/null 2>&1 &
  local module=$!
  "$run" "$bin/ui-driver.exe" timeout 30000 wait "#32770" "$caption" "$@" \
    shot "Z:$work/$exe.png" click 2 gone > "$work/$out" 2>&1 || fail "driver on $exe"
  wait $module
  local rc=$?
  [ "$rc" -eq 255 ] || fail "$exe ended with $rc, expected 255"
  cat "$work/$out"
}

drive plain.exe "Tavlok self-extracting archive" plain.out text 1 text 2 text 103
check "$work/plain.out" 'saw text 1 "Extract"'
check "$work/plain.out" 'saw text 2 "Cancel"'
check "$work/plain.out" 'saw text 103 "Bro&wse..."'

drive de.exe "Selbstentpackendes Archiv" de.out text 1 text 2 text 103 text 101
check "$work/de.out" 'saw text 1 "Entpacken"'
check "$work/de.out" 'saw text 2 "Abbrechen"'
check "$work/de.out" 'saw text 103 "&Durchsuchen..."'
check "$work/de.out" 'saw text 101 "&Destination folder"'  # no entry: as built

drive utf16.exe "Archiv in UTF-16" utf16.out text 1 text 2
check "$work/utf16.out" 'saw text 1 "Los "jetzt""'
check "$work/utf16.out" 'saw text 2 "Cancel"'

# Mirrored: the layout itself is checked in-process (the driver reads no
# styles); here the mirrored dialog runs and is kept as a screenshot to look at.
drive rtl.exe "Tavlok self-extracting archive" rtl.out text 2
check "$work/rtl.out" 'saw text 2 "Abbrechen"'
mkdir -p "$bin/../screenshots"
cp "$work/rtl.exe.png" "$bin/../screenshots/translation_rtl.png" 2>/dev/null || true
cp "$work/de.exe.png" "$bin/../screenshots/translation_scaled.png" 2>/dev/null || true

# 120 % by 110 % of the client area plus the unscaled frame: the window grows
# by nearly that much.
size() { tr -d '\r' < "$work/$1" | sed -n 's/^saved .* \([0-9]*\)x\([0-9]*\)$/\1 \2/p'; }
read -r w0 h0 <<< "$(size plain.out)"
read -r w1 h1 <<< "$(size de.out)"
if [ -z "${w0:-}" ] || [ -z "${w1:-}" ]; then
  fail "no screenshot sizes"
else
  echo "plain ${w0}x${h0}, scaled ${w1}x${h1}"
  [ $((w1 * 100)) -ge $((w0 * 115)) ] && [ $((w1 * 100)) -le $((w0 * 121)) ] ||
    fail "scaled width $w1 against $w0"
  [ $((h1 * 100)) -ge $((h0 * 105)) ] && [ $((h1 * 100)) -le $((h0 * 111)) ] ||
    fail "scaled height $h1 against $h0"
fi

[ "$fails" -eq 0 ] && echo "translated start dialog: all checks passed"
exit $((fails > 0))
