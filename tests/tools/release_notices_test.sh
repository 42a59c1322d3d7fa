#!/usr/bin/env bash
# tools/release/notices.sh on a small fixture of its own: two programs linked here from two
# static libraries each with a linker map, a table naming the libraries' notices (texts from the
# fixture's files). The notices written for them pass the check; with one notice taken out, or a
# library the table lacks linked in, the check fails with one line naming the program and the
# library; the Debian copyright check wants each notice's 'Files:' paragraph.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
notices=$root/tools/release/notices.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The libraries and the programs: 'one' holds libalpha.a and libbeta.a, 'two' libalpha.a only.
printf 'int alpha(void) { return 1; }\n' >alpha.c
printf 'int beta(void) { return 2; }\n' >beta.c
printf 'int gamma_(void) { return 3; }\n' >gamma.c
printf 'int alpha(void); int beta(void);\nint main(void) { return alpha() + beta(); }\n' >one.c
printf 'int alpha(void);\nint main(void) { return alpha(); }\n' >two.c
printf 'int alpha(void); int gamma_(void);\nint main(void) { return alpha() + gamma_(); }\n' >three.c
for lib in alpha beta gamma; do cc -c "$lib.c" -o "$lib.o" && ar rcs "lib$lib.a" "$lib.o"; done
# Each program's object where CMake puts it (CMakeFiles/PROGRAM.dir/), then its link.
link() {
  local program=$1
  shift
  mkdir -p "CMakeFiles/$program.dir"
  cc -c "$program.c" -o "CMakeFiles/$program.dir/$program.c.o"
  cc "CMakeFiles/$program.dir/$program.c.o" -L. "$@" "-Wl,-Map=$program.map" -o "$program"
}
link one -lalpha -lbeta
link two -lalpha
link three -lalpha -lgamma

# The table: the system's start-up objects and libraries (whatever this compiler links) under
# one notice, alpha and beta under their own.
printf 'Alpha licence\n' >alpha.txt
printf 'Beta licence\n' >beta.txt
printf 'System licence\n' >system.txt
{
  echo "notice alpha file:$work/alpha.txt alpha/* the alpha library"
  echo "notice beta file:$work/beta.txt beta/* the beta library"
  echo "notice system file:$work/system.txt system the compiler's and the C library's start-up"
  echo "library libalpha.a alpha"
  echo "library libbeta.a beta"
  for program in one two three; do echo "library $program.dir system"; done
  "$notices" linked one.map | awk '$1 != "libalpha.a" && $1 != "libbeta.a" { print "library", $1, "system" }' | sort -u
} >table.txt
export ZEB_NOTICES_TABLE=$work/table.txt
"$notices" linked one.map | grep -q '^libbeta.a ' || fail "the map of 'one' does not name libbeta.a"
"$notices" linked two.map | grep -q '^libbeta.a ' && fail "the map of 'two' names libbeta.a, which it does not hold"

# The whole set: passes.
"$notices" write NOTICES.txt "the fixture's notices" one=one.map two=two.map
grep -qx 'beta, in one' NOTICES.txt || fail "no heading 'beta, in one' in the notices written"
grep -qx 'alpha, in one, two' NOTICES.txt || fail "no heading 'alpha, in one, two' in the notices written"
grep -qx 'Beta licence' NOTICES.txt || fail "the beta notice's text is not in the notices written"
"$notices" check NOTICES.txt one=one.map two=two.map 2>check.err || { cat check.err >&2; fail "the whole set fails the check"; }
sed 's/$/\r/' NOTICES.txt >CRLF.txt
"$notices" check CRLF.txt one=one.map two=two.map || fail "the whole set with CRLF line ends fails the check"

# beta's notice taken out: fails, one line naming the program and the library.
awk '/^beta, in / { skip = 1 } /^alpha, in |^system, in / { skip = 0 } !skip' NOTICES.txt >missing.txt
! grep -q 'Beta licence' missing.txt || fail "the fixture's notice was not taken out"
if "$notices" check missing.txt one=one.map two=two.map 2>check.err; then fail "the check passes without beta's notice"; fi
[ "$(wc -l <check.err)" -eq 1 ] && grep -q '^FAIL: one holds libbeta.a (beta)' check.err ||
  { cat check.err >&2; fail "the check does not say in one line that 'one' lacks libbeta.a's notice"; }

# A library the table does not name: fails, naming it.
if "$notices" check NOTICES.txt three=three.map 2>check.err; then fail "the check passes with libgamma.a, which the table lacks"; fi
grep -q '^FAIL: three holds libgamma.a' check.err || { cat check.err >&2; fail "the check does not name libgamma.a"; }
"$notices" write unused.txt "x" three=three.map 2>/dev/null && fail "notices were written for a library the table lacks"

# The Debian copyright file: each notice's 'Files:' paragraph (the system's own needs none).
printf 'Files: alpha/*\nLicense: x\n\nFiles: beta/*\nLicense: y\n' >copyright
"$notices" check-deb copyright one=one.map two=two.map || fail "the full copyright file fails the check"
printf 'Files: alpha/*\nLicense: x\n' >copyright
if "$notices" check-deb copyright one=one.map 2>check.err; then fail "the copyright file without beta passes"; fi
grep -q "^FAIL: one holds libbeta.a (beta), but copyright has no paragraph 'Files: beta/\*'" check.err ||
  { cat check.err >&2; fail "check-deb does not name libbeta.a"; }
echo "notices.sh: the whole set passes; a notice taken out, a library the table lacks, a copyright paragraph missing each fail naming the program and the library"
