#!/usr/bin/env bash
# The release in DIST checked as its users meet it (./zeb release --check, and ./zeb test):
#   tools/release/check.sh DIST
# - the sums: SHA256SUMS names each file of the release and holds;
# - lintian: no error and no warning in either package;
# - the amd64 package installed on a throwaway copy of this machine's system
#   (install-check.sh): the golden frames from an empty folder, the live show ended at
#   SIGTERM, nothing left behind by its removal;
# - the arm64 package: the amd64 one's file list; its zebcapture, unpacked, gives the amd64
#   package's trace under qemu;
# - the web zip, unpacked and served under a sub-path: the browser test's start, title and
#   text window (web/tests/release.test.mjs);
# - the Windows zip, unpacked and run under Wine in a fresh prefix (windows-check.sh): its files,
#   zebcapture.exe's golden checkpoints and the amd64 package's trace, zebinvit.exe under Xvfb;
# - no build folder's path in any program (the programs name no machine's folders).
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -eq 1 ] || { echo "usage: tools/release/check.sh DIST" >&2; exit 2; }
dist=$(cd "$1" && pwd)
version=$(sed -n 's/^ZEB_VERSION:INTERNAL=//p' "$root/build/CMakeCache.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "release check: $*"; }
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

amd64="zeb98_${version}_amd64.deb" arm64="zeb98_${version}_arm64.deb" web="zeb98-$version-web.zip"
windows="zeb98-$version-windows-x64.zip"
step "the sums"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not hold"
names=$(awk '{ print $2 }' "$dist/SHA256SUMS" | sort | tr '\n' ' ')
want=$(printf '%s\n' "$amd64" "$arm64" "$web" "$windows" | sort | tr '\n' ' ')
[ "$names" = "$want" ] || fail "SHA256SUMS names '$names', the release is '$want'"

step "lintian"
for deb in "$amd64" "$arm64"; do
  status=0
  lintian --fail-on error,warning --tag-display-limit 0 "$dist/$deb" >"$work/lintian.txt" 2>&1 || status=$?
  grep -v 'running with root privileges' "$work/lintian.txt" | sed "s/^/  /" || true
  [ "$status" -eq 0 ] || fail "lintian finds errors or warnings in $deb"
done

step "the amd64 package, installed (a mount namespace with an overlay of this system, chrooted)"
"${sudo[@]}" "$root/tools/release/install-check.sh" "$dist/$amd64" "$version" "$work/amd64.trace"

step "the arm64 package: its files, its zebcapture under qemu"
list() { dpkg-deb -c "$1" | awk '{ print $1, $NF }' | sed 's/\/$//'; }
diff <(list "$dist/$amd64") <(list "$dist/$arm64") >&2 || fail "the packages' file lists differ"
dpkg-deb -x "$dist/$arm64" "$work/arm64"
mkdir "$work/arm64-empty"
(cd "$work/arm64-empty" && qemu-aarch64-static "$work/arm64/usr/bin/zebcapture" --keys "$root/tests/golden/default_show.keys" \
  --trace t >/dev/null) || fail "the arm64 zebcapture failed under qemu"
cmp "$work/amd64.trace" "$work/arm64-empty/t" || fail "the arm64 package's trace is not the amd64 package's"
echo "  the arm64 zebcapture, unpacked, gives the amd64 package's trace ($(wc -l <"$work/amd64.trace") frames)"

step "the web zip, served under a sub-path"
unzip -q "$dist/$web" -d "$work/web"
ZEB_SITE_DIR="$work/web/zeb98-$version-web" ZEB_RELEASE_VERSION="$version" ZEB_NATIVE_BUILD="$root/build" \
  node --test "$root/web/tests/release.test.mjs" >"$work/web.log" 2>&1 || { cat "$work/web.log" >&2; fail "the web zip's test"; }
grep -E '^# (pass|fail)' "$work/web.log" | sed 's/^#/ /'

step "the Windows zip, unpacked, under Wine in a fresh prefix"
"$root/tools/release/windows-check.sh" "$dist/$windows" "$version" "$work/amd64.trace"

step "no build folder's path in the programs"
for deb in "$amd64" "$arm64"; do
  dpkg-deb -x "$dist/$deb" "$work/paths"
done
unzip -q -o "$dist/$web" -d "$work/paths"
unzip -q -o "$dist/$windows" -d "$work/paths"
! grep -rlF -e "$root" -e "$HOME" "$work/paths" || fail "the files above name this machine's folders"
echo "release check: passed"
