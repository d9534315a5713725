#!/usr/bin/env bash
# The UI driver against its own test dialog: every step once, a message box
# answered, a screenshot written, and a wait that times out.
#   ui_driver_test.sh <bin dir>
set -uo pipefail
bin=$(cd "$1" && pwd)
run="$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-run"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
check() { if ! grep -qF -- "$2" "$1"; then echo "FAIL: no line '$2' in $1"; fails=$((fails + 1)); fi; }

"$run" "$bin/ui-driver.exe" wine-caption > /dev/null
"$run" "$bin/test-dialog.exe" > "$work/dialog.out" 2>&1 &
dialog=$!
# The dialog starts in a Wine process of its own, which under emulation and
# load can take longer than a wait's default 10 s.
"$run" "$bin/ui-driver.exe" timeout 60000 wait "#32770" "UI driver test" list \
  text 105 set 101 "typed text" expect 102 "~|beta" \
  click 103 answer yes expect 104 "answer 6" \
  shot "Z:$work/shot.png" click 1 gone > "$work/driver.out" 2>&1
rc=$?
wait $dialog
dialog_rc=$?
cat "$work/driver.out" "$work/dialog.out"
[ "$rc" -eq 0 ] || { echo "FAIL: driver exit code $rc"; fails=$((fails + 1)); }
[ "$dialog_rc" -eq 3 ] || { echo "FAIL: dialog exit code $dialog_rc, expected 3 (OK)"; fails=$((fails + 1)); }
check "$work/driver.out" 'saw window'
check "$work/driver.out" 'title "UI driver test"'
check "$work/driver.out" 'saw control 106 Button enabled=0 visible=1 "Disabled"'
check "$work/driver.out" 'saw control 102 ComboBox enabled=1 visible=1 "gamma|alpha|beta"'
check "$work/driver.out" 'saw text 105 "rich line one\r\nrich line two"'
check "$work/driver.out" 'saw messagebox "Question" "Proceed?"'
check "$work/driver.out" 'saw text 104 "answer 6"'
check "$work/driver.out" 'saw gone "UI driver test"'
check "$work/dialog.out" 'edit=typed text'
# The screenshot is a PNG of the window's size.
if [ "$(head -c 8 "$work/shot.png" | od -An -tx1 | tr -d ' \n')" != "89504e470d0a1a0a" ]; then
  echo "FAIL: no PNG written"; fails=$((fails + 1))
fi
# Kept in the build tree for a look.
cp "$work/shot.png" "$bin/../ui_driver_test.png" 2>/dev/null || true

# Close box, a click on a disabled button, and a wait that times out.
"$run" "$bin/test-dialog.exe" > /dev/null 2>&1 &
dialog=$!
# (steps from a script file: comments, quoted words, several steps a line)
cat > "$work/steps.txt" <<'STEPS'
# find the dialog by a part of its caption (started just now, as above)
timeout 60000 wait "#32770" "~driver test"
timeout 500 expect 104 "no answer"
set 101 "a \"quoted\" word"
click 106
STEPS
"$run" "$bin/ui-driver.exe" -f "Z:$work/steps.txt" > "$work/disabled.out" 2>&1
rc=$?
[ "$rc" -eq 1 ] || { echo "FAIL: click on a disabled button gave $rc, expected 1"; fails=$((fails + 1)); }
check "$work/disabled.out" 'saw text 104 "no answer"'
check "$work/disabled.out" 'set 101 "a "quoted" word"'
check "$work/disabled.out" 'FAIL click: control 106 stayed disabled'
"$run" "$bin/ui-driver.exe" wait "#32770" "UI driver test" close gone > /dev/null 2>&1
wait $dialog
dialog_rc=$?
[ "$dialog_rc" -eq 4 ] || { echo "FAIL: close box gave dialog exit code $dialog_rc, expected 4"; fails=$((fails + 1)); }
"$run" "$bin/ui-driver.exe" timeout 300 wait "*" "No such window" > "$work/timeout.out" 2>&1
rc=$?
[ "$rc" -eq 1 ] || { echo "FAIL: timed-out wait gave $rc, expected 1"; fails=$((fails + 1)); }
check "$work/timeout.out" 'FAIL wait: no window class "*" title "No such window"'
"$run" "$bin/ui-driver.exe" bogus > /dev/null 2>&1
rc=$?
[ "$rc" -eq 2 ] || { echo "FAIL: unknown step gave $rc, expected 2"; fails=$((fails + 1)); }

[ "$fails" -eq 0 ] && echo "ui driver: all checks passed"
exit $((fails > 0))
