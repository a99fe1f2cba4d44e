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
exec "$WINE" "$@"
