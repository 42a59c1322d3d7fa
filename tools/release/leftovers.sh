#!/usr/bin/env bash
# What a package's life left on a system laid over another: the overlay's upper folder against
# the system below it.
#   tools/release/leftovers.sh UPPER [LOWER]   (LOWER: /)
# Prints one line "TYPE /PATH" for each leftover (find's %y letters), nothing when none. Left out:
# the check's own files, dpkg's records, the logs and the caches that the machine's triggers keep
# up to date. What the overlay only copied up is no leftover: a folder the system had, and a
# file or link that has the system's content, mode and owner (a trigger rewriting a file with
# what it held, as mailcap's does for /etc/mailcap, copies it up unchanged). A deleted file
# (the overlay's whiteout, a character device) is one.
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: leftovers.sh UPPER [LOWER]" >&2; exit 2; }
upper=$(cd "$1" && pwd)
lower=${2:-/}
lower=${lower%/}

# same PATH: the upper file or link at PATH is the lower one, as it was.
same() {
  local up="$upper/$1" down="$lower/$1"
  if [ -L "$up" ]; then
    [ -L "$down" ] && [ "$(readlink "$up")" = "$(readlink "$down")" ]
    return
  fi
  [ -f "$up" ] && [ -f "$down" ] && [ ! -L "$down" ] || return 1
  [ "$(stat -c '%a %u %g' "$up")" = "$(stat -c '%a %u %g' "$down")" ] && cmp -s "$up" "$down"
}

cd "$upper"
find . -mindepth 1 \( -path ./zeb98-check -o -path ./var/lib/dpkg -o -path ./var/log \
  -o -path ./var/cache/man -o -path ./var/cache/debconf -o -path ./usr/share/icons/hicolor/icon-theme.cache \
  -o -path ./usr/share/applications/mimeinfo.cache \) -prune -o -printf '%y %P\n' |
  while IFS=' ' read -r type path; do
    case "$type" in
      d) [ -d "$lower/$path" ] && [ ! -L "$lower/$path" ] && continue ;;
      f|l) same "$path" && continue ;;
    esac
    echo "$type /$path"
  done
