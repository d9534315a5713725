#!/usr/bin/env bash
# A translated message with more placeholders than its English text must not
# take the installer down: "Extracting %s" is formatted with the file's name as
# its one argument, so a translation holding a second "%s" (a plain mistake of
# a translator) makes the format read an argument that was never passed.
# Silent runs extract two files; the untranslated module is the reference.
#   translated_format_e2e.sh <bin dir>
set -uo pipefail
source "$(dirname "$0")/e2e_setup.sh" "$1"

printf 'hello\r\n' > "$work/a.txt"
printf 'world\r\n' > "$work/b.txt"
"$run" "$bin/zolwrite.exe" "Z:$work/plain.exe" --module "Z:$bin/zolsfx.exe" \
  "a.txt=Z:$work/a.txt" "b.txt=Z:$work/b.txt" || fail "zolwrite"
"$run" "$bin/zollang.exe" "Z:$work/plain.exe" "Z:$work/two.exe" \
  --message "Extracting %s" "Entpacke %s nach %s" || fail "zollang two"
"$run" "$bin/zollang.exe" "Z:$work/plain.exe" "Z:$work/folder.exe" \
  --message "Extracting files to %s folder" "Dateien nach %s %s %s %s %s entpacken" || fail "zollang folder"
"$run" "$bin/zollang.exe" "Z:$work/plain.exe" "Z:$work/wide.exe" \
  --message "Extracting %s" "%S %S %S" || fail "zollang wide"

for exe in plain two folder wide; do
  mkdir -p "$work/out-$exe"
  timeout -k 5 120 "$run" "$work/$exe.exe" -s1 "-dZ:$work/out-$exe" > "$work/$exe.log" 2>&1
  rc=$?
  [ "$rc" -eq 0 ] || fail "$exe.exe ended with $rc, expected 0: $(head -c 200 "$work/$exe.log")"
  [ -f "$work/out-$exe/a.txt" ] && [ -f "$work/out-$exe/b.txt" ] || fail "$exe.exe extracted: $(ls "$work/out-$exe" | tr '\n' ' ')"
done
[ "$fails" -eq 0 ] && echo "translated formats: passed"
exit "$fails"
