#!/usr/bin/env bash
# The Windows zip's folder from the Windows build, for tools/release/make.sh:
#   tools/release/windows.sh BUILD_WIN FOLDER VERSION
# The three programs; the default pack as "pelsark" (Windows drops a name's trailing dot, so
# the show's "pelsark." opens it) and the music, as the Windows tools made them; README.txt and
# LICENSES.txt (the licences of what each program holds, from its linker map:
# tools/release/notices.sh) with CRLF line ends, and file_id.diz in code page 437, as the
# scene's file areas expect.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 3 ] || { echo "usage: windows.sh BUILD_WIN FOLDER VERSION" >&2; exit 2; }
build=$1 folder=$2 version=$3
mkdir -p "$folder"
cp "$build/zebinvit.exe" "$build/zebcapture.exe" "$build/zebpack.exe" "$build/tovranic.xm" "$folder/"
pack="$build/pelsark."
[ -f "$pack" ] || pack="$build/pelsark"
cp "$pack" "$folder/pelsark"
crlf() { sed "s/@VERSION@/$1/; s/\$/\r/"; }
crlf "$version" <"$here/windows/README.txt" >"$folder/README.txt"
programs=()
for program in zebinvit zebcapture zebpack; do programs+=("$program.exe=$build/$program.map"); done
"$here/notices.sh" write "$folder/LICENSES.tmp" "zeb98 $version for Windows: the licences" "${programs[@]}"
sed 's/$/\r/' <"$folder/LICENSES.tmp" >"$folder/LICENSES.txt"
rm "$folder/LICENSES.tmp"
crlf "$version" <"$here/windows/file_id.diz" | iconv -f UTF-8 -t CP437 >"$folder/file_id.diz"
