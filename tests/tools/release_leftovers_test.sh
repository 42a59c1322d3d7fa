#!/usr/bin/env bash
# tools/release/leftovers.sh on an overlay's upper folder laid out by hand against a system of
# its own: what was only copied up unchanged is no leftover; whatever differs from the system is.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lower="$work/lower" upper="$work/upper"
mkdir -p "$lower/etc" "$lower/usr/bin" "$lower/var/lib/dpkg" "$lower/var/log" "$upper/etc" "$upper/usr/bin"

# name lower-content upper-content lower-mode upper-mode: a file on both sides.
pair() {
  printf '%s' "$2" >"$lower/$1"
  printf '%s' "$3" >"$upper/$1"
  chmod "$4" "$lower/$1"
  chmod "$5" "$upper/$1"
}
pair etc/mailcap 'text/plain; less' 'text/plain; less' 644 644      # a trigger's rewrite
pair etc/changed 'a = 1' 'a = 2' 644 644                            # content differs
pair etc/mode 'same' 'same' 644 755                                 # mode differs
printf 'new' >"$upper/usr/bin/zebinvit"                             # new file
ln -s mailcap "$lower/etc/link-same"; ln -s mailcap "$upper/etc/link-same"
ln -s mailcap "$lower/etc/link-moved"; ln -s changed "$upper/etc/link-moved"
printf 'x' >"$lower/etc/was-file"; ln -s mailcap "$upper/etc/was-file"  # a file became a link
mkdir -p "$upper/usr/share/zeb98"                                   # a folder the system lacked
mkdir -p "$upper/var/lib/dpkg/info" "$upper/var/log"                # dpkg's records, the logs
printf 'x' >"$upper/var/lib/dpkg/info/zeb98.list"
printf 'x' >"$upper/var/log/dpkg.log"

got=$("$root/tools/release/leftovers.sh" "$upper" "$lower" | sort)
want=$(sort <<'LIST'
f /etc/changed
f /etc/mode
f /usr/bin/zebinvit
l /etc/link-moved
l /etc/was-file
d /usr/share
d /usr/share/zeb98
LIST
)
if [ "$got" != "$want" ]; then
  echo "FAIL: leftovers.sh listed:" >&2
  echo "$got" >&2
  echo "expected:" >&2
  echo "$want" >&2
  exit 1
fi

# Nothing but unchanged copies and dpkg's records: no leftover at all.
rm -rf "$upper/etc/changed" "$upper/etc/mode" "$upper/usr" "$upper/etc/link-moved" "$upper/etc/was-file"
got=$("$root/tools/release/leftovers.sh" "$upper" "$lower")
[ -z "$got" ] || { echo "FAIL: unchanged copies counted as leftovers: $got" >&2; exit 1; }
echo "leftovers.sh: changed, new and re-moded files, moved links and new folders listed; unchanged copies not"
