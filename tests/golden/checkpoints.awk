# Picks the golden checkpoints from a zebcapture trace (frame, tick, order, row, hash) and names
# the loop each frame belongs to. The opening's loops follow the music as the timeline does: a
# pass sees its own frame's position, the test after the pass the next frame's. The browser ends
# with the Escape at frame `escape` (from the key script); its fade-out and the closing scene's
# fade-in take 31 and 32 frames, and the final fade the show's last 31.
#   awk -v escape=N -f checkpoints.awk trace.txt
{ tick[NR - 1] = $2; order[NR - 1] = $3; row[NR - 1] = $4; hash[NR - 1] = $5 }
END {
  n = NR
  if (n == 0 || escape == "") { print "checkpoints.awk: empty trace or no escape frame" > "/dev/stderr"; exit 1 }
  loop = "title"
  for (k = 0; k < n; ++k) {
    if (loop == "title" && order[k] >= 3) loop = "ring"
    if (loop == "ring" && order[k] >= 7) loop = "panel"
    if (loop == "panel" && order[k] >= 7 && k > panelFirst) loop = "text"
    if (loop == "text" && order[k] >= 8) loop = "browser"
    if (k == escape) loop = "browser-fade"
    if (k == escape + 31) loop = "closing-fade-in"
    if (k == escape + 63) loop = "closing"
    if (k == n - 31) loop = "final-fade"
    name[k] = loop
    if (loop == "panel" && panelFirst == "") panelFirst = k
    # The tests after the pass, on the next frame's position.
    if (k + 1 < n) {
      if (loop == "title" && order[k + 1] == 2 && row[k + 1] > 16) loop = "ring"
      else if (loop == "ring" && order[k + 1] == 6 && row[k + 1] > 30) loop = "panel"
      else if (loop == "panel" && k > panelFirst && 2 * row[k] - 64 >= 30) loop = "text"
      else if (loop == "text" && 2 * row[k] - 96 >= 30) loop = "browser"
    }
  }
  for (k = 0; k < n; ++k) {
    if (k == 0 || name[k] != name[k - 1]) start = k
    early = k - start < 3
    last = k == n - 1 || name[k] != name[k + 1]
    fade = name[k] ~ /fade/ && k % 5 == 0
    if (early || last || fade || k % 25 == 0)
      printf "%d %d %d %d %s %s\n", k, tick[k], order[k], row[k], hash[k], name[k]
  }
}
