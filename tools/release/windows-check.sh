#!/usr/bin/env bash
# The Windows zip as its users meet it, under Wine: unpacked into an empty folder and run there
# in a Wine prefix made fresh for the check (tools/win/wine-run.sh), which holds nothing of the
# build, so a missing DLL or file would stop it:
#   tools/release/windows-check.sh ZIP VERSION TRACE
# - the zip holds the programs, pelsark, tovranic.xm, the DejaVu fonts in fonts/, the default
#   invitation's zeb98.invitation and invitation.txt, a CRLF README.txt, LICENSES.txt and
#   REFERENCE.txt (docs/invitation.md), a code page 437 file_id.diz;
# - zebpack.exe make zeb98.invitation, with the fonts beside it, gives the zip's pelsark;
# - zebcapture.exe --version names VERSION; zebcapture.exe --keys default_show.keys --trace t
#   gives the golden frames' checkpoints and TRACE (the amd64 package's) line for line;
# - zebinvit.exe starts under Xvfb: its window opens, F12 writes the title's screenshot into the
#   folder, and Escapes end it with status 0 and the closing text.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -eq 3 ] || { echo "usage: windows-check.sh ZIP VERSION TRACE" >&2; exit 2; }
zip=$(realpath "$1") version=$2 trace=$(realpath "$3")
work=$(mktemp -d)
prefix="$work/prefix"
cleanup() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  [ -z "${xvfb:-}" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
wine_run() { "$root/tools/win/wine-run.sh" "$prefix" "$@"; }

mkdir "$work/unpacked"
(cd "$work/unpacked" && unzip -q "$zip")
folder="$work/unpacked/zeb98-$version-windows-x64"
files=$(ls -A "$work/unpacked" "$folder" | tr '\n' ' ')
[ "$(ls -A "$folder" | tr '\n' ' ')" = "LICENSES.txt README.txt REFERENCE.txt file_id.diz fonts invitation.txt pelsark tovranic.xm zeb98.invitation zebcapture.exe zebinvit.exe zebpack.exe " ] ||
  fail "the zip holds $files"
fonts=$(ls -A "$folder/fonts" | tr '\n' ' ')
[ "$fonts" = "DejaVuSans-Bold.ttf DejaVuSans.ttf DejaVuSansMono.ttf DejaVuSerif-Bold.ttf " ] ||
  fail "the zip's fonts folder holds $fonts"
echo "  the zip's fonts: $fonts"
for text in README.txt LICENSES.txt REFERENCE.txt zeb98.invitation invitation.txt; do
  [ "$(grep -c $'\r$' "$folder/$text")" -eq "$(wc -l <"$folder/$text")" ] || fail "$text has lines without CRLF"
done
# The author's reference is docs/invitation.md, line for line.
tr -d '\r' <"$folder/REFERENCE.txt" | cmp -s - "$root/docs/invitation.md" || fail "REFERENCE.txt is not docs/invitation.md"
iconv -f CP437 -t UTF-8 <"$folder/file_id.diz" | grep -q "windows x64, v$version" || fail "file_id.diz does not read as code page 437"
! iconv -f UTF-8 -t UTF-8 <"$folder/file_id.diz" >/dev/null 2>&1 || fail "file_id.diz is UTF-8, not code page 437"

# One display for every Wine start, the prefix's making included: a wineserver that lingers from
# a start without one makes the next start's window fail ("Couldn't create window").
exec 8< <(Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>&1 2>/dev/null & echo "pid $!")
read -r _ xvfb <&8
read -r display <&8
export DISPLAY=":$display"

# The default invitation made again from its description, with the fonts beside zebpack.exe.
(cd "$folder" && wine_run zebpack.exe make zeb98.invitation -o ../made >/dev/null) || fail "zebpack.exe make failed"
cmp "$folder/pelsark" "$work/unpacked/made" || fail "zebpack.exe make zeb98.invitation is not the zip's pelsark"
rm "$work/unpacked/made"
echo "  zebpack.exe: make zeb98.invitation, with the fonts beside it, gives the zip's pelsark"

cp "$root/tests/golden/default_show.keys" "$work/"
got=$(cd "$folder" && wine_run zebcapture.exe --version | tr -d '\r')
[ "$got" = "zebcapture $version" ] || fail "zebcapture.exe --version says '$got'"
(cd "$folder" && wine_run zebcapture.exe --keys ../../default_show.keys --trace t >/dev/null) || fail "zebcapture.exe failed"
tr -d '\r' <"$folder/t" >"$work/windows.trace"
rm "$folder/t"
echo "  zebcapture.exe: $(awk -v trace="$work/windows.trace" -f "$root/tests/golden/match.awk" "$root/tests/golden/default_show.txt")" ||
  fail "zebcapture.exe missed the golden frames"
cmp "$trace" "$work/windows.trace" || fail "zebcapture.exe's trace is not the amd64 package's"

# The live show under Xvfb, driven by xdotool as a viewer would. Each wait is for the thing
# itself, bounded far beyond what a loaded machine of two cores needs (the window opens within
# 3 s, a screenshot comes within 0.5 s).
(cd "$folder" && exec "$root/tools/win/wine-run.sh" "$prefix" zebinvit.exe) >"$work/live.out" 2>"$work/live.err" &
live=$!
window=
for _ in $(seq 600); do
  window=$(xdotool search --name "ZEB '98" 2>/dev/null | tail -1) && [ -n "$window" ] && break
  kill -0 "$live" 2>/dev/null || fail "zebinvit.exe ended before its window opened: $(cat "$work/live.out" "$work/live.err")"
  sleep 0.2
done
[ -n "$window" ] || fail "zebinvit.exe's window did not open within 120 s: $(cat "$work/live.out" "$work/live.err")"
press() { xdotool windowfocus --sync "$window" key --delay 20 "$1"; }
sleep 3
press F12
for _ in $(seq 600); do
  [ -f "$folder/zeb98-0000-4x3.png" ] && break
  sleep 0.1
done
[ -f "$folder/zeb98-0000.png" ] || fail "F12 wrote no screenshot into the folder within 60 s"
# Escape, to the browser, to the closing scene, to the end; again every 3 s until it ends, as a
# key that comes while the show sets a scene up can go unseen, within 120 s.
for _ in $(seq 40); do
  kill -0 "$live" 2>/dev/null || break
  press Escape 2>/dev/null || true
  sleep 3
done
kill -0 "$live" 2>/dev/null && fail "zebinvit.exe did not end within 120 s of Escapes: $(cat "$work/live.out" "$work/live.err")"
status=0
wait "$live" || status=$?
[ "$status" -eq 0 ] || fail "zebinvit.exe ended with status $status: $(cat "$work/live.err")"
tr -d '\r' <"$work/live.out" | grep -q 'as soon as possible!' || fail "zebinvit.exe printed no closing text"
echo "  zebinvit.exe: its window opened under Xvfb, F12 wrote the title, Escapes ended it with status 0 and the closing text"
