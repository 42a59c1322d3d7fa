#!/usr/bin/env bash
# Rewrites default_show.txt, the golden frames of the default show, from a zebcapture run of the
# built show with its default music and pack under default_show.keys, and content.txt, the
# SHA-256 of that music, that pack and each of its items (at the offsets zebpack list gives).
# Run it from anywhere after a deliberate change of the content or of the show, look at what
# changed, and commit the tables:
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
{
  echo "# SHA-256 of the default content as the build's tools make it: the music, the pack, and each"
  echo "# item of the pack at its offset. The same on every target; tests/driver/content_test.cpp holds"
  echo "# a build to it. Rewrite with tests/golden/regenerate.sh [BUILD_DIR]."
  (cd "$work" && sha256sum tovranic.xm pelsark.)
  "$build/zebpack" list "$work/pelsark." | while read -r _ name offset size _; do
    echo "$(tail -c +$((offset + 1)) "$work/pelsark." | head -c "$size" | sha256sum | cut -d' ' -f1)  $name"
  done
} >"$here/content.txt.new"
mv "$here/content.txt.new" "$here/content.txt"
echo "$here/content.txt: $(grep -vc '^#' "$here/content.txt") hashes"
