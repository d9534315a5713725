# Sourced by tests that need a refusal from the system: as root nothing is
# refused, so such a test runs itself again as the ordinary user "zoltest".
#
#   zol_become_test_user BIN WORK_TEMPLATE PROGRAM... (called as root) makes
#   the user once, copies the named programs of BIN into a fresh work folder
#   the user owns (the build tree may sit where other users cannot enter),
#   runs the calling script again as that user with the work folder as both
#   its arguments, and exits with its code.
#
#   zol_test_user_prefix PROGRAM (called as the user) gives the user a Wine
#   prefix of its own, one per architecture (PE machine field of PROGRAM),
#   since a prefix is made for either 32-bit or 64-bit Wine.
zol_become_test_user() {
  local bin=$1 template=$2; shift 2
  id zoltest >/dev/null 2>&1 || useradd --system --create-home --home-dir /var/tmp/zoltest-home zoltest
  local work rc program
  work=$(mktemp -d "$template")
  for program in "$@"; do cp "$bin/$program" "$work/"; done
  chown -R zoltest "$work"
  runuser -u zoltest -- env -u WINEPREFIX -u XAUTHORITY HOME=/var/tmp/zoltest-home \
    bash "$0" "$work" "$work" && rc=0 || rc=$?
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
  exit $rc
}

zol_test_user_prefix() {
  local peoff machine
  peoff=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')
  machine=$(od -An -t x2 -j $((peoff + 4)) -N 2 "$1" | tr -d ' ')
  export WINEPREFIX=${WINEPREFIX:-$HOME/wineprefix-$machine}
}
