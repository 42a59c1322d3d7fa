# Sourced by the library scripts: Debian's source packages through apt (a deb-src entry, which
# ./zeb setup adds). Needs a function 'die'.

# The Debian versions of source package $1, newest first: a mirror may list a version (a
# security update) that it cannot serve, and then the next one is taken.
source_versions() {
  local versions
  versions=$(apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -u -r -V)
  [ -n "$versions" ] || die "no source package '$1' (is there a deb-src entry? ./zeb setup adds one)"
  echo "$versions"
}

# fetch PACKAGE VERSION WORK: that source, its patches applied, unpacked in WORK/src.
fetch() {
  (cd "$3" && apt-get source --download-only "$1=$2" >/dev/null 2>&1) || return 1
  dpkg-source --no-check -x "$3"/*.dsc "$3/src" >/dev/null || die "cannot unpack the source of '$1'"
}
