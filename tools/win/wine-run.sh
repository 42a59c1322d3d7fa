#!/usr/bin/env bash
# Runs a Windows program of the build under Wine (Debian's wine, 64-bit), quietly and without
# asking anything, in the Wine prefix PREFIX, which is made on the first run (about 15 s) and
# then reused:
#   tools/win/wine-run.sh PREFIX PROGRAM [ARG...]
# The program's exit status is Wine's. Sound: with no sound card, SDL's WASAPI output would
# fail to open; an ALSA null device makes it open and play silently.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: wine-run.sh PREFIX PROGRAM [ARG...]" >&2; exit 2; }
prefix=$1
shift
command -v wine >/dev/null || { echo "wine-run: wine not found (Debian's wine and wine64)" >&2; exit 1; }
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export HOME=$prefix.home
if [ ! -f "$prefix/.made" ]; then
  mkdir -p "$HOME"
  printf 'pcm.!default { type null }\n' >"$HOME/.asoundrc"
  # One maker at a time; the others wait for the prefix.
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/.made" ]; then
    wineboot -u >/dev/null 2>&1 || true
    wineserver -w
    [ -f "$prefix/system.reg" ] || { echo "wine-run: cannot make the Wine prefix $prefix" >&2; exit 1; }
    touch "$prefix/.made"
  fi
  exec 9>&-
fi
exec wine "$@"
