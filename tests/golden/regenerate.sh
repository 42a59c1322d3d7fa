#!/usr/bin/env bash
# Rewrites default_show.txt, the golden frames of the default show, from a zebcapture run of the
# built show with its default music and pack under default_show.keys. Run it from anywhere after
# a deliberate change of the content or of the show, look at what changed, and commit the table:
#   tests/golden/regenerate.sh [BUILD_DIR]        (BUILD_DIR: build, the default)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/tovranic.xm" "$build/pelsark." "$work/"
"$build/zebcapture" --dir "$work" --card vbe20 --keys "$here/default_show.keys" --trace "$work/trace.txt" >/dev/null
escape=$(awk '$2 == "tap" && $3 == "Escape" { sub(/^f/, "", $1); print $1; exit }' "$here/default_show.keys")
{
  echo "# Golden frames of the default show under default_show.keys: frame, TickCount, order, row,"
  echo "# FNV-1a 64 of the displayed picture (as zebcapture --trace writes them), and the loop."
  echo "# The last line is the show's last frame. Rewrite with tests/golden/regenerate.sh [BUILD_DIR]."
  awk -v escape="$escape" -f "$here/checkpoints.awk" "$work/trace.txt"
} >"$here/default_show.txt.new"
mv "$here/default_show.txt.new" "$here/default_show.txt"
echo "$here/default_show.txt: $(grep -vc '^#' "$here/default_show.txt") checkpoints"
