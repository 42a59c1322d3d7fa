#!/usr/bin/env bash
# Prints the folder of Debian's source package PACKAGE, its patches applied, unpacked once into a
# cache outside the clone that every target's build shares (the source is the same for all; each
# build compiles it with its own compiler and the project's rule, cmake/NumberRule.cmake):
#   ${ZEB_SOURCE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zeb98-src}/PACKAGE-VERSION
# The newest version that the cache holds or that a mirror can serve; a folder is complete once
# it holds the file 'unpacked'.
#   tools/libs/debian-source.sh PACKAGE
set -euo pipefail
die() { echo "debian-source: $*" >&2; exit 1; }
. "$(dirname "$0")/apt-source.bash"
[ $# -eq 1 ] || die "usage: tools/libs/debian-source.sh PACKAGE"
command -v dpkg-source >/dev/null || die "dpkg-source not found (dpkg-dev)"
cache=${ZEB_SOURCE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zeb98-src}
mkdir -p "$cache"
for version in $(source_versions "$1"); do
  dest="$cache/$1-${version#*:}"
  if [ ! -f "$dest/unpacked" ]; then
    work=$(mktemp -d "$cache/.work-$1.XXXXXX")
    if ! fetch "$1" "$version" "$work"; then
      echo "debian-source: cannot download $1 $version" >&2
      rm -rf "$work"
      continue
    fi
    echo "$version" >"$work/src/unpacked"
    rm -rf "$dest"
    mv "$work/src" "$dest"
    rm -rf "$work"
  fi
  echo "$dest"
  exit 0
done
die "no version of $1 could be downloaded"
