#!/usr/bin/env bash
# The amd64 package as a user meets it, installed by dpkg on a throwaway copy of this machine's
# own system: in a mount namespace of its own (unshare), an overlay lays a tmpfs over the root
# file system and the check chroots into it. dpkg installs the package against the machine's
# own packages (their dependencies as they are); whatever it and the programs write lands on
# the tmpfs, which goes with the namespace, so the machine's system is left as it was.
#   tools/release/install-check.sh DEB VERSION TRACE_OUT   (as root: ./zeb uses sudo otherwise)
# In the installed system, each from an empty folder: zebcapture gives the golden frames'
# checkpoints (its trace is copied to TRACE_OUT for the arm64 package's check), F12 in a script
# writes the screenshots into that folder, zebpack make gives the installed pack from the
# installed description, a folder with a pack of its own is read and not the
# installed one, zebinvit under SDL's dummy drivers ends at SIGTERM with the closing text; then
# dpkg --purge must leave nothing behind but dpkg's own records, the caches of the
# machine's triggers and files they rewrote unchanged (tools/release/leftovers.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ "${1:-}" != --inside ]; then
  [ $# -eq 3 ] || { echo "usage: install-check.sh DEB VERSION TRACE_OUT" >&2; exit 2; }
  [ "$(id -u)" -eq 0 ] || { echo "install-check: needs root (for its namespace)" >&2; exit 2; }
  exec unshare --mount --propagation private -- "$0" --inside "$(realpath "$1")" "$2" "$(realpath -m "$3")"
fi
deb=$2 version=$3 trace_out=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d)
mount -t tmpfs zeb98-check "$scratch" || fail "no tmpfs in the check's namespace"
mkdir "$scratch/upper" "$scratch/work" "$scratch/root"
mount -t overlay zeb98-check -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" "$scratch/root" ||
  fail "no overlay of / in the check's namespace (the check needs a kernel with overlayfs and the right to mount)"
for fs in dev proc sys; do mount --rbind "/$fs" "$scratch/root/$fs"; done
sys="$scratch/root"
check=/zeb98-check  # the check's own files in the copy, left out of the leftovers
mkdir -p "$sys$check"/{home,empty,shot,own,live}
cp "$deb" "$sys$check/zeb98.deb"
cp "$root/tests/golden/default_show.keys" "$root/tests/golden/default_show.txt" "$root/tests/golden/match.awk" "$sys$check/"
in_sys() { chroot "$sys" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME="$check/home" LC_ALL=C.UTF-8 "$@"; }

in_sys dpkg -i "$check/zeb98.deb" >/dev/null || fail "dpkg -i refused the package"
for program in zebcapture zebpack; do
  got=$(in_sys "$program" --version)
  [ "$got" = "$program $version" ] || fail "$program --version says '$got', the release is $version"
done

# The golden frames, from an empty folder: the installed music and pack.
in_sys sh -c "cd $check/empty && zebcapture --keys $check/default_show.keys --trace t" >"$sys$check/capture.out" ||
  fail "zebcapture failed in an empty folder"
echo "installed zebcapture: $(in_sys awk -v trace="$check/empty/t" -f "$check/match.awk" "$check/default_show.txt")" ||
  fail "the installed zebcapture missed the golden frames"
[ "$(ls -A "$sys$check/empty")" = t ] || fail "zebcapture left more than its trace in the folder: $(ls -A "$sys$check/empty")"
cp "$sys$check/empty/t" "$trace_out"

# F12 writes the screenshots where the show was started.
echo 'f100 tap F12' >"$sys$check/f12.keys"
in_sys sh -c "cd $check/shot && zebcapture --keys $check/f12.keys --max-frames 110" >/dev/null || fail "zebcapture with F12 failed"
[ "$(ls "$sys$check/shot" | tr '\n' ' ')" = "zeb98-0000-4x3.png zeb98-0000.png " ] ||
  fail "F12 wrote '$(ls "$sys$check/shot")' into the current folder"

# The installed description makes the installed pack again, with the fonts of the package's
# dependency (fonts-dejavu-core).
mkdir -p "$sys$check/made"
in_sys sh -c "cd $check/made && zebpack make /usr/share/zeb98/zeb98.invitation -o pelsark." ||
  fail "zebpack make /usr/share/zeb98/zeb98.invitation failed"
cmp "$sys/usr/share/zeb98/pelsark." "$sys$check/made/pelsark." || fail "zebpack make did not give the installed pack"
[ "$(ls -A "$sys$check/made")" = pelsark. ] || fail "zebpack make left more than the pack: $(ls -A "$sys$check/made")"
echo "installed zebpack: make /usr/share/zeb98/zeb98.invitation gives the installed pelsark."

# A folder's own files win: its pack (here a damaged one) is read, not the installed one.
cp "$sys/usr/share/zeb98/tovranic.xm" "$sys$check/own/"
head -c 1000 "$sys/usr/share/zeb98/pelsark." >"$sys$check/own/pelsark."
if in_sys sh -c "cd $check/own && zebcapture --max-frames 10" >"$sys$check/own.out" 2>&1; then
  fail "a folder's own damaged pack was passed over"
fi
grep -q 'pelsark\.' "$sys$check/own.out" || fail "no word of the folder's own pack: $(cat "$sys$check/own.out")"

# The live show under SDL's dummy drivers, ended from outside: the closing text, status 0.
chroot "$sys" /usr/bin/env -i PATH=/usr/bin:/bin HOME="$check/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  sh -c "cd $check/live && exec zebinvit" >"$sys$check/live.out" 2>"$sys$check/live.err" &
live=$!
# SIGTERM once the show takes it (its handler is the first thing it sets up; before that the
# signal would end it without its closing text): the show's caught signals in /proc, bit 15.
for _ in $(seq 600); do
  caught=$(sed -n 's/^SigCgt:\t//p' "/proc/$live/status" 2>/dev/null || true)
  [ -n "$caught" ] && [ "$(cat "/proc/$live/comm" 2>/dev/null)" = zebinvit ] && (( (16#$caught >> 14) & 1 )) && break
  kill -0 "$live" 2>/dev/null || break
  sleep 0.1
done
(( (16#${caught:-0} >> 14) & 1 )) || fail "zebinvit did not take SIGTERM within 60 s: $(cat "$sys$check/live.err")"
# A second of the show under way first, as a viewer would end it; on a slow machine the end may
# come while it still starts up, which must end it the same way.
sleep 1
kill -TERM "$live"
status=0
wait "$live" || status=$?
[ "$status" -eq 0 ] || fail "zebinvit ended with status $status: $(cat "$sys$check/live.err")"
grep -q 'as soon as possible!' "$sys$check/live.out" || fail "zebinvit printed no closing text: $(cat "$sys$check/live.out")"
[ -z "$(ls -A "$sys$check/live")" ] || fail "zebinvit wrote into its folder: $(ls -A "$sys$check/live")"
echo "installed zebinvit: ended at SIGTERM with status 0 and the closing text"

in_sys dpkg --purge zeb98 >/dev/null || fail "dpkg --purge failed"
# What the package's life left on the copy: only dpkg's records, the logs, the check's own files,
# the caches that the machine's triggers (man-db, the icon and menu caches) keep up to date, and
# files the triggers copied up unchanged (leftovers.sh).
left=$("$here/leftovers.sh" "$scratch/upper" /)
[ -z "$left" ] || fail "after dpkg --purge the package left:
$left"
echo "dpkg --purge: nothing left behind"
