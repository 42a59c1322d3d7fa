#!/usr/bin/env bash
# The Windows zip's folder from the Windows build, for tools/release/make.sh:
#   tools/release/windows.sh BUILD_WIN FOLDER VERSION
# The three programs; the default pack as "pelsark" (Windows drops a name's trailing dot, so
# the show's "pelsark." opens it) and the music, as the Windows tools made them; the DejaVu fonts
# zebpack.exe make paints with, in fonts/ beside it; the default invitation's description and
# text (zeb98.invitation, invitation.txt), the author's reference (docs/invitation.md as
# REFERENCE.txt), README.txt and LICENSES.txt (the licences of what each
# program holds, from its linker map, and of the fonts: tools/release/notices.sh) with CRLF line
# ends, and file_id.diz in code page 437, as the scene's file areas expect.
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
for file in zeb98.invitation invitation.txt; do sed 's/$/\r/' <"$here/../../assets/$file" >"$folder/$file"; done
sed 's/$/\r/' <"$here/../../docs/invitation.md" >"$folder/REFERENCE.txt"
mkdir -p "$folder/fonts"
fonts=/usr/share/fonts/truetype/dejavu
for font in DejaVuSans.ttf DejaVuSans-Bold.ttf DejaVuSansMono.ttf DejaVuSerif-Bold.ttf; do
  [ -f "$fonts/$font" ] || { echo "windows.sh: no $fonts/$font (fonts-dejavu-core)" >&2; exit 1; }
  cp "$fonts/$font" "$folder/fonts/"
done
programs=()
for program in zebinvit zebcapture zebpack; do programs+=("$program.exe=$build/$program.map"); done
fonts_list=$(mktemp)
ls "$folder/fonts" >"$fonts_list"
programs+=("fonts=$fonts_list")
"$here/notices.sh" write "$folder/LICENSES.tmp" "zeb98 $version for Windows: the licences" "${programs[@]}"
sed 's/$/\r/' <"$folder/LICENSES.tmp" >"$folder/LICENSES.txt"
rm "$folder/LICENSES.tmp" "$fonts_list"
crlf "$version" <"$here/windows/file_id.diz" | iconv -f UTF-8 -t CP437 >"$folder/file_id.diz"
