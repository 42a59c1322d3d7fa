# Holds a zebcapture trace (frame, tick, order, row, hash; tabs) to the golden table (the same
# and the loop): every checkpoint's line must be the trace's, and the show as long. Prints the
# count; names the first differing frames on standard error and fails on any.
#   awk -v trace=TRACE -f match.awk default_show.txt
BEGIN { while ((getline line < trace) > 0) { split(line, f, "\t"); got[f[1]] = f[2] " " f[3] " " f[4] " " f[5]; n++ } }
/^#/ || NF == 0 { next }
{ last = $1; checked++
  want = $2 " " $3 " " $4 " " $5
  if (got[$1] != want) { if (++bad <= 12) printf "frame %d (%s): %s; golden %s\n", $1, $6, got[$1], want > "/dev/stderr" } }
END {
  if (n != last + 1) { printf "the show lasted %d frames; golden %d\n", n, last + 1 > "/dev/stderr"; bad++ }
  printf "%d checkpoints, %d differing\n", checked, bad
  exit bad > 0 || checked == 0 }
