#!/usr/bin/env bash
# The release in DIST checked as its users meet it (./zeb release --check, and ./zeb test):
#   tools/release/check.sh DIST
# - the sums: SHA256SUMS names each file of the release and holds;
# - lintian (pedantic, with its informational tags): no error, no warning and no hardening tag
#   in either package;
# - the notices: each program of each file holds, as its build's linker map says, only libraries
#   that tools/release/notices.txt names, and the file carries each one's notice (the Windows
#   zip's LICENSES.txt, the web zip's licenses.txt, linked from its page, the packages'
#   copyright file: tools/release/notices.sh);
# - the packages' AppStream metadata: appstreamcli validate --pedantic, a release of VERSION,
#   its desktop entry and the icon at 64, 128 and 256 pixels beside it;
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
  lintian --pedantic -I --fail-on error,warning --tag-display-limit 0 "$dist/$deb" >"$work/lintian.txt" 2>&1 || status=$?
  grep -v 'running with root privileges' "$work/lintian.txt" | sed "s/^/  /" || true
  [ "$status" -eq 0 ] || fail "lintian finds errors or warnings in $deb"
  ! grep -q '^[A-Z]: [^ ]*: hardening-' "$work/lintian.txt" || fail "lintian finds a hardening tag in $deb"
done

step "the notices of what each program holds"
for deb in "$amd64:build" "$arm64:build-arm64"; do
  build=${deb#*:} deb=${deb%%:*}
  dpkg-deb --fsys-tarfile "$dist/$deb" | tar -xO ./usr/share/doc/zeb98/copyright >"$work/copyright"
  "$root/tools/release/notices.sh" check-deb "$work/copyright" zebinvit="$root/$build/zebinvit.map" \
    zebcapture="$root/$build/zebcapture.map" zebpack="$root/$build/zebpack.map" || fail "$deb lacks a notice"
done
unzip -p "$dist/$windows" "zeb98-$version-windows-x64/LICENSES.txt" >"$work/LICENSES.txt" || fail "$windows has no LICENSES.txt"
# The fonts the zip ships beside zebpack.exe, by name, as windows.sh lists them for the notices.
unzip -Z1 "$dist/$windows" | sed -n "s|^zeb98-$version-windows-x64/fonts/||p" >"$work/fonts.list"
"$root/tools/release/notices.sh" check "$work/LICENSES.txt" zebinvit.exe="$root/build-win/zebinvit.map" \
  zebcapture.exe="$root/build-win/zebcapture.map" zebpack.exe="$root/build-win/zebpack.map" \
  fonts="$work/fonts.list" || fail "$windows lacks a notice"
unzip -p "$dist/$web" "zeb98-$version-web/licenses.txt" >"$work/licenses.txt" || fail "$web has no licenses.txt"
"$root/tools/release/notices.sh" check "$work/licenses.txt" zebweb.wasm="$root/build-web/zebweb.map" || fail "$web lacks a notice"
unzip -p "$dist/$web" "zeb98-$version-web/index.html" | grep -q 'href="licenses.txt"' || fail "the web zip's page does not link licenses.txt"
echo "  each program's libraries, as its linker map names them, have their notices in the file that ships it"

step "the author's reference in each package"
for deb in "$amd64" "$arm64"; do
  dpkg-deb --fsys-tarfile "$dist/$deb" | tar -xO ./usr/share/doc/zeb98/invitation.md.gz | gunzip |
    cmp -s - "$root/docs/invitation.md" || fail "$deb has no /usr/share/doc/zeb98/invitation.md.gz of docs/invitation.md"
done
echo "  /usr/share/doc/zeb98/invitation.md.gz is docs/invitation.md in both packages"

step "the packages' AppStream metadata, desktop entry and icons"
dpkg-deb -x "$dist/$amd64" "$work/appstream"
metainfo="$work/appstream/usr/share/metainfo/org.example.zeb98.metainfo.xml"
[ -f "$metainfo" ] || fail "$amd64 has no /usr/share/metainfo/org.example.zeb98.metainfo.xml"
appstreamcli validate --pedantic --no-net "$metainfo" | sed 's/^/  /' || fail "appstreamcli finds issues in the metainfo"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
[ -f "$work/appstream/usr/share/applications/org.example.zeb98.desktop" ] || fail "no desktop entry org.example.zeb98.desktop"
for size in 64 128 256; do
  icon="$work/appstream/usr/share/icons/hicolor/${size}x$size/apps/zeb98.png"
  # A PNG's width and height: the IHDR chunk's first eight bytes, big-endian, from byte 16.
  [ -f "$icon" ] && [ "$(od -An -tu1 -j16 -N8 "$icon" | awk '{ print $3 * 256 + $4, $7 * 256 + $8 }')" = "$size $size" ] || fail "no $size x $size icon at ${icon#"$work/appstream"}"
done
echo "  the metainfo validates (pedantic), names release $version; the icon at 64, 128 and 256 pixels"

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
