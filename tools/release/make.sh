#!/usr/bin/env bash
# The release's files from the builds that ./zeb release brings up to date, into OUT:
#   tools/release/make.sh OUT
#   zeb98_VERSION_amd64.deb, zeb98_VERSION_arm64.deb  Debian packages (build/, build-arm64/),
#                             staged by cmake --install, made by dpkg-shlibdeps, dpkg-gencontrol
#                             and dpkg-deb
#   zeb98-VERSION-web.zip     the site folder (build-web/site/)
#   zeb98-VERSION-windows-x64.zip
#                             the Windows programs and content (build-win/), with README.txt and
#                             file_id.diz (tools/release/windows.sh)
#   SHA256SUMS                the SHA-256 of each
# VERSION is the CMake project's (build/'s ZEB_VERSION). The same builds give the same bytes:
# every time in the archives is SOURCE_DATE_EPOCH (default: the commit's time), their members
# come in a fixed order with fixed owners and modes, and gzip stores no name or time.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -eq 1 ] || { echo "usage: tools/release/make.sh OUT" >&2; exit 2; }
out=$(mkdir -p "$1" && cd "$1" && pwd)
version=$(sed -n 's/^ZEB_VERSION:INTERNAL=//p' "$root/build/CMakeCache.txt")
[ -n "$version" ] || { echo "release: no version in build/CMakeCache.txt (build first)" >&2; exit 1; }
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
export TZ=UTC LC_ALL=C.UTF-8
umask 022
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -f "$out"/zeb98[-_]* "$out/SHA256SUMS"

# Fixed modes (programs 755, the rest 644) and times for everything under $1.
normalize() {
  find "$1" -type d -exec chmod 755 {} +
  find "$1" -type f -exec chmod 644 {} +
  local folder=$1
  shift
  [ $# -eq 0 ] || chmod 755 "$@"
  find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# zip_folder FOLDER ZIP: FOLDER as the archive's one top folder, its files in name order,
# without directory entries or the extra fields that hold owners and exact times.
zip_folder() {
  (cd "$(dirname "$1")" && find "$(basename "$1")" -type f | sort | zip -q -X -D -9 "$2" -@)
}

# deb ARCH BUILD: the Debian package of one build.
deb() {
  local arch=$1 build=$2
  local stage="$work/deb-$arch" src="$work/src-$arch"
  DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
  # As dh_strip does: no symbols, no compiler notes.
  local strip=strip cc=gcc
  [ "$arch" = arm64 ] && strip=aarch64-linux-gnu-strip cc=aarch64-linux-gnu-gcc
  "$strip" --remove-section=.comment --remove-section=.note "$stage"/usr/bin/*
  gzip -9n "$stage"/usr/share/man/man1/*.1
  local doc="$stage/usr/share/doc/zeb98"
  mkdir -p "$doc" "$src/debian" "$stage/DEBIAN"
  gzip -9n <"$root/README.md" >"$doc/README.md.gz"
  gzip -9n "$doc/invitation.md"
  cp "$root/debian/copyright" "$doc/copyright"
  cp "$root/debian/control" "$src/debian/control"
  printf 'zeb98 (%s) unstable; urgency=medium\n\n  * The release of zeb98 %s.\n\n -- %s  %s\n' "$version" "$version" \
    "$(sed -n 's/^Maintainer: //p' "$root/debian/control")" "$(date -R -d "@$SOURCE_DATE_EPOCH")" >"$src/debian/changelog"
  gzip -9n <"$src/debian/changelog" >"$doc/changelog.gz"
  # The libraries the programs need, as Debian's shlibs and symbols files name them, then the
  # control file with them and the size.
  (cd "$src" && export CC=$cc && dpkg-architecture -a"$arch" -c dpkg-shlibdeps "$stage"/usr/bin/* &&
    dpkg-architecture -a"$arch" -c dpkg-gencontrol -v"$version" -P"$stage")
  (cd "$stage" && find usr -type f | sort | xargs md5sum >DEBIAN/md5sums)
  normalize "$stage" "$stage"/usr/bin/*
  dpkg-deb --root-owner-group -Zxz --build "$stage" "$out/zeb98_${version}_$arch.deb" >/dev/null
}

deb amd64 "$root/build"
deb arm64 "$root/build-arm64"

web="$work/zeb98-$version-web"
cp -r "$root/build-web/site" "$web"
normalize "$web"
zip_folder "$web" "$out/zeb98-$version-web.zip"

win="$work/zeb98-$version-windows-x64"
"$root/tools/release/windows.sh" "$root/build-win" "$win" "$version"
normalize "$win" "$win"/*.exe
zip_folder "$win" "$out/zeb98-$version-windows-x64.zip"

(cd "$out" && sha256sum zeb98[-_]* >SHA256SUMS)
echo "release: $out:"
(cd "$out" && ls -l --time-style=+ zeb98[-_]* SHA256SUMS | awk '{ printf "  %-40s %9d bytes\n", $NF, $5 }')
