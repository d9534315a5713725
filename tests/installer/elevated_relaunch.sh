#!/usr/bin/env bash
# The elevated re-launch for real: an ordinary user runs an installer in
# silent mode 1 against a folder it may enter but not write. The access test
# fails, so the installer starts itself again with "runas" (under Wine that
# just starts it) and waits for the copy. The copy - silent mode 2, the same
# destination, no access test - runs the Setup program of the script, which
# records what it sees: the folder it runs in, its arguments (-sp passed on)
# and "sfxcmd", which must be the parent's command line taken from the
# hand-over block. The archive holds no file, so the copy ends with 10; the
# parent must end with the copy's code, not its own 0.
# As root it first makes (once) the user "zoltest" and runs itself as that
# user; that user gets its own Wine prefix.
#   elevated_relaunch.sh <bin dir>
set -euo pipefail
bin=$(cd "$1" && pwd)
. "$(dirname "$0")/../support/test_user.sh"
if [ "$(id -u)" -eq 0 ]; then
  zol_become_test_user "$bin" /tmp/zol-relaunch.XXXXXX zolwrite.exe zolsfx.exe env-probe.exe
fi
work=${2:-$(mktemp -d)}
run="$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-run"
zol_test_user_prefix "$bin/zolsfx.exe"
win() { printf 'Z:%s' "$1" | tr '/' '\\'; }
"$run" "$bin/zolwrite.exe" "Z:$work/setup.exe" --module "Z:$work/zolsfx.exe" \
  --comment "Setup=$(win "$work/env-probe.exe") /from-script" >/dev/null
mkdir -p "$work/dest"
chmod 555 "$work/dest"
rm -f "$work/probe-out.txt"
set +e
"$run" "$work/setup.exe" -s1 "-d$(win "$work/dest")" "-sp/from-switch" >/dev/null 2>&1
rc=$?
set -e
# The installer does not wait for its Setup program.
for _ in $(seq 100); do
  grep -q '^sfxname=' "$work/probe-out.txt" 2>/dev/null && break
  sleep 0.2
done
fails=0
fail() { echo "FAIL: $1"; fails=$((fails + 1)); }
[ "$rc" -eq 10 ] || fail "parent exit code $rc, expected the copy's 10"
if [ ! -f "$work/probe-out.txt" ]; then
  fail "the copy did not run its Setup program"
else
  tr -d '\r' < "$work/probe-out.txt"
  value() { sed -n "s/^$1=//p" "$work/probe-out.txt" | tr -d '\r'; }
  [ "$(value cwd)" = "$(win "$work/dest")" ] || fail "Setup ran in '$(value cwd)'"
  case "$(value cmdline)" in *"/from-switch"*) ;; *) fail "-sp did not reach the copy";; esac
  case "$(value cmdline)" in *"/from-script"*) fail "the script's parameters were not replaced";; esac
  sfxcmd=$(value sfxcmd)
  case "$sfxcmd" in *"-s1"*"-sp/from-switch"*) ;; *) fail "sfxcmd '$sfxcmd' is not the parent's command line";; esac
  case "$sfxcmd" in *"-el"*) fail "sfxcmd is the copy's own command line";; esac
fi
if ls -A "$work/dest" | grep -q .; then fail "something was left in the destination"; fi
[ "$fails" -eq 0 ] || exit 1
echo "elevated re-launch: the copy installed with the parent's command line; exit $rc"
