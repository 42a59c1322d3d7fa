#!/usr/bin/env bash
# The release's notices, from what each program's link pulled in (its linker map, or for
# WebAssembly its linker trace: cmake/LinkMap.cmake) and the table tools/release/notices.txt:
#   notices.sh linked MAP
#       the libraries and objects of one link, "NAME PATH" a line (NAME as the table names it)
#   notices.sh write OUT TITLE PROGRAM=MAP...
#       (a MAP may also be a list of files shipped beside the programs, one a line: the Windows
#       zip's fonts, whose table names are their file names)
#       the notices file OUT (the Windows zip's LICENSES.txt, the site's licenses.txt): TITLE,
#       which program holds which notice, then each notice's text under its heading
#       "NAME, in PROGRAM, PROGRAM..."
#   notices.sh check FILE PROGRAM=MAP...
#       FILE (as shipped; CRLF or LF) has, for each notice each program's libraries need, a
#       heading that names the program
#   notices.sh check-deb COPYRIGHT PROGRAM=MAP...
#       the Debian package's copyright file has the 'Files:' paragraph of each notice its
#       programs need (or the notice is the system's own)
# Every mode fails, one line for each, where a program links a library the table does not name,
# or where a notice is missing: "PROGRAM holds LIBRARY (NOTICE): ...".
# ZEB_NOTICES_TABLE replaces the table (the tests' fixture); ZEB_NOTICES_ROOT the folder that
# file: paths are relative to (the project's).
set -euo pipefail
set -f  # the table's patterns ('*') are words, never globs
here=$(cd "$(dirname "$0")" && pwd)
root=${ZEB_NOTICES_ROOT:-$(cd "$here/../.." && pwd)}
table=${ZEB_NOTICES_TABLE:-$here/notices.txt}
export LC_ALL=C
die() { echo "notices: $*" >&2; exit 1; }

# linked MAP: "NAME PATH" for each input file of the link. A GNU ld map: the archive members it
# pulled in ("Archive member included ..."), the objects it loaded, and every input section's
# file in the memory map (which also has what --whole-archive brought); otherwise (lld's
# --trace, one input a line) each line. NAME: an archive's file name; T.dir for what CMake
# compiled for target T (its objects, or Windows' objects.a of them); a loose object's name.
linked() {
  [ -f "$1" ] || die "no linker map $1 (the program's build writes it: cmake/LinkMap.cmake)"
  tr -d '\r' <"$1" | awk '
    function input(path,   name, n, parts) {
      if (path ~ /\.a\(.*\)$/) sub(/\(.*\)$/, "", path)
      else if (path !~ /\.(o|obj|oS|ttf)$/) return
      n = split(path, parts, "/")
      name = parts[n]
      if (path ~ /CMakeFiles\/[^\/]+\.dir\//) {
        name = path
        sub(/^.*CMakeFiles\//, "", name)
        sub(/\/.*$/, "", name)
      }
      print name, path
    }
    NR == 1 { gnu = 0 }
    /^Archive member included to satisfy reference/ { gnu = 1; members = 1; next }
    /^(As-needed library included|Discarded input sections|Allocating common symbols|Memory Configuration|Merging program properties)/ { gnu = 1; members = 0; next }
    /^Linker script and memory map/ { gnu = 1; memory = 1; next }
    members && /^[^ \t]/ { input($1); next }
    memory && /^LOAD / { input($2); next }
    memory && /0x[0-9a-f]+[ \t]+0x[0-9a-f]+[ \t]+[^ \t]+$/ { input($NF); next }
    !gnu && NF == 1 { input($1) }
  ' | sort -u
}

# The table's notices: notice_texts[NAME], notice_debian[NAME], notice_title[NAME]; libraries:
# library_notice[NAME].
declare -A notice_texts notice_debian notice_title library_notice
notice_order=()
read_table() {
  [ -f "$table" ] || die "no table $table"
  local kind name a b rest
  while read -r kind name a b rest; do
    case "$kind" in
      ''|'#'*) ;;
      notice)
        [ -n "$b" ] || die "$table: 'notice $name' needs TEXTS DEBIAN TITLE"
        notice_texts[$name]=$a notice_debian[$name]=$b notice_title[$name]=$rest
        notice_order+=("$name") ;;
      library)
        [ -n "$a" ] && [ -z "$b" ] || die "$table: 'library $name' needs one NOTICE"
        library_notice[$name]=$a ;;
      *) die "$table: unknown line '$kind $name'" ;;
    esac
  done <"$table"
  for name in "${!library_notice[@]}"; do
    [ -n "${notice_texts[${library_notice[$name]}]:-}" ] || die "$table: library $name names notice ${library_notice[$name]}, which has no 'notice' line"
  done
}

# needs PROGRAM=MAP...: "PROGRAM NOTICE LIBRARY" for each notice each program needs (the first
# library that needs it); fails naming each library the table lacks.
needs() {
  local arg program map name path unknown=0 lines=""
  for arg in "$@"; do
    program=${arg%%=*} map=${arg#*=}
    [ "$program" != "$arg" ] || die "'$arg' is not PROGRAM=MAP"
    [ -f "$map" ] || die "no linker map $map (the program's build writes it: cmake/LinkMap.cmake)"
    while read -r name path; do
      if [ -z "${library_notice[$name]:-}" ]; then
        echo "FAIL: $program holds $name ($path), which $(basename "$table") does not name: add 'library $name NOTICE'" >&2
        unknown=1
        continue
      fi
      lines+="$program ${library_notice[$name]} $name"$'\n'
    done < <(linked "$map")
  done
  printf '%s' "$lines" | awk '!seen[$1 " " $2]++'
  return $unknown
}

# text NOTICE: the notice's text, from where the table says.
text() {
  local spec source pkg dir first=1
  IFS=, read -r -a sources <<<"${notice_texts[$1]}"
  for source in "${sources[@]}"; do
    [ "$first" -eq 1 ] || printf '\n'
    first=0
    case "$source" in
      file:/*) cat "${source#file:}" ;;
      file:*) cat "$root/${source#file:}" ;;
      source:*)
        dir=$("$root/tools/libs/debian-source.sh" "${source#source:}") || die "cannot get the source of ${source#source:}"
        cat "$dir/debian/copyright" ;;
      doc:*)
        spec=${source#doc:}
        pkg=${spec%%/*}
        local file="/usr/share/doc/$spec"
        [ "$spec" != "$pkg" ] || file="/usr/share/doc/$pkg/copyright"
        [ -f "$file" ] || die "no $file (is $pkg installed?)"
        case "$file" in
          *.gz) gzip -dc "$file" ;;
          *) cat "$file" ;;
        esac ;;
      same:*) printf 'The text of this notice is the one headed "%s" in this file.\n' "${source#same:}" ;;
      *) die "notice $1: unknown text '$source'" ;;
    esac
  done
}

# origin NOTICE: where its text comes from, in words.
origin() {
  local source words=() dir pkg
  IFS=, read -r -a sources <<<"${notice_texts[$1]}"
  for source in "${sources[@]}"; do
    case "$source" in
      file:/usr/share/common-licenses/*) words+=("${source#file:}") ;;
      file:*) words+=("the project's ${source#file:}") ;;
      source:*)
        dir=$("$root/tools/libs/debian-source.sh" "${source#source:}")
        words+=("debian/copyright of Debian's source package ${source#source:} ${dir##*/${source#source:}-}") ;;
      doc:*/*)
        pkg=${source#doc:}
        words+=("${pkg#*/} of Debian's package ${pkg%%/*} $(dpkg-query -W -f='${Version}' "${pkg%%/*}" 2>/dev/null)") ;;
      doc:*) words+=("the copyright file of Debian's package ${source#doc:} $(dpkg-query -W -f='${Version}' "${source#doc:}" 2>/dev/null)") ;;
      same:*) words+=("the notice \"${source#same:}\"") ;;
    esac
  done
  local IFS=';'
  echo "${words[*]}" | sed 's/;/; /g'
}

rule='==============================================================================='

write() {
  local out=$1 title=$2
  shift 2
  local list programs=() arg
  list=$(needs "$@") || exit 1
  for arg in "$@"; do programs+=("${arg%%=*}"); done
  {
    echo "$title"
    echo "${title//?/=}"
    echo
    echo "These are the licences of what the programs hold: the zeb98 developers' own code and the"
    echo "libraries below, each under its heading, which names the programs that hold it. Each"
    echo "text is the library's own (its Debian package's copyright file), as it is."
    echo
    echo "Which program holds which:"
    local program notice width=0
    for program in "${programs[@]}"; do [ ${#program} -gt $width ] && width=${#program}; done
    for program in "${programs[@]}"; do
      printf '  %-*s  %s\n' "$width" "$program" "$(for notice in "${notice_order[@]}"; do
        grep -q "^$program $notice " <<<"$list" && echo "$notice"; done | paste -sd, | sed 's/,/, /g')"
    done
    local holders
    for notice in "${notice_order[@]}"; do
      holders=$(awk -v n="$notice" '$2 == n { printf "%s%s", sep, $1; sep = ", " }' <<<"$list")
      [ -n "$holders" ] || continue
      echo
      echo "$rule"
      echo "$notice, in $holders"
      echo "  ${notice_title[$notice]}"
      echo "  (the text: $(origin "$notice"))"
      echo "$rule"
      echo
      text "$notice"
    done
  } >"$out.new"
  mv "$out.new" "$out"
}

check() {
  local file=$1
  shift
  [ -f "$file" ] || die "no notices file $file"
  local list headings failed=0 program notice library
  list=$(needs "$@") || failed=1
  # Each heading: the line after a rule, "NAME, in PROGRAM, PROGRAM...", as "NAME PROGRAM" lines.
  headings=$(tr -d '\r' <"$file" | awk -v rule="$rule" '
    after && /, in / { name = $0; sub(/, in .*/, "", name); rest = $0; sub(/^[^,]*, in /, "", rest)
                       n = split(rest, p, ", "); for (i = 1; i <= n; i++) print name, p[i] }
    { after = ($0 == rule) }')
  while read -r program notice library; do
    [ -n "$program" ] || continue
    if ! grep -qxF "$notice $program" <<<"$headings"; then
      echo "FAIL: $program holds $library ($notice), but $(basename "$file") has no notice '$notice' that names $program" >&2
      failed=1
    fi
  done <<<"$list"
  return $failed
}

check_deb() {
  local copyright=$1
  shift
  [ -f "$copyright" ] || die "no copyright file $copyright"
  local list failed=0 program notice library files
  list=$(needs "$@") || failed=1
  while read -r program notice library; do
    [ -n "$program" ] || continue
    files=${notice_debian[$notice]}
    case "$files" in
      system) ;;
      -) echo "FAIL: $program holds $library ($notice), which a Debian package's program must not hold" >&2; failed=1 ;;
      *) grep -qxF "Files: $files" "$copyright" || {
           echo "FAIL: $program holds $library ($notice), but $(basename "$copyright") has no paragraph 'Files: $files'" >&2
           failed=1
         } ;;
    esac
  done <<<"$list"
  return $failed
}

mode=${1:-}
[ $# -gt 0 ] && shift
case "$mode" in
  linked) [ $# -eq 1 ] || die "usage: notices.sh linked MAP"; linked "$1" ;;
  write) [ $# -ge 3 ] || die "usage: notices.sh write OUT TITLE PROGRAM=MAP..."; read_table; write "$@" ;;
  check) [ $# -ge 2 ] || die "usage: notices.sh check FILE PROGRAM=MAP..."; read_table; check "$@" ;;
  check-deb) [ $# -ge 2 ] || die "usage: notices.sh check-deb COPYRIGHT PROGRAM=MAP..."; read_table; check_deb "$@" ;;
  *) die "usage: notices.sh linked|write|check|check-deb ..." ;;
esac
