#!/bin/sh
# Runs a Windows program of the cross build under Wine, with a Wine prefix of
# its own in the build folder (VX_WINEPREFIX, else ./wineprefix beside the
# program's bin folder), no display and no debug chatter. The prefix is made
# on first use.
set -e
prog=$1
if [ -z "${VX_WINEPREFIX:-}" ]; then
  bindir=$(cd "$(dirname "$prog")" && pwd)
  VX_WINEPREFIX=$(dirname "$bindir")/wineprefix
fi
export WINEPREFIX="$VX_WINEPREFIX"
export WINEDEBUG=-all
# No debugger on a crash (winedbg=d): the program ends at once instead of
# waiting in the debugger; no menu builder.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY
# Debian's wine64 package keeps its programs in /usr/lib/wine; the "wine"
# package adds the wrappers on PATH.
WINE=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Two ctest jobs may start at once: one of them makes the prefix.
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || { "$WINE" wineboot -i >/dev/null 2>&1 || true; "$WINESERVER" -w || true; }
  ) 9>"$WINEPREFIX.lock"
fi
# The first program of a Wine session starts the session's services
# (services.exe, winedevice.exe...), which inherit its standard output and
# error and outlive it while the session lasts. A test runner that reads the
# program's output through a pipe would wait for them: the output goes
# through files instead, shown once the program has ended. A caller that
# gives a file or a terminal rather than a pipe gets them as they are.
if [ -p /dev/stdout ] || [ -p /dev/stderr ]; then
  out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
  err=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
  trap 'rm -f "$out" "$err"' EXIT
  status=0
  "$WINE" "$@" >"$out" 2>"$err" || status=$?
  cat "$out"
  cat "$err" >&2
  exit $status
fi
exec "$WINE" "$@"
