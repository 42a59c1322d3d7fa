#!/usr/bin/env bash
# Runs a fuzzer for a while: fuzz/run.sh BUILD_DIR SECONDS [FUZZER]
# FUZZER is fuzz_pack_picture (seeds in corpus/, the default) or fuzz_read_scene (corpus_scene/).
# Any crash or sanitizer report fails the run (libFuzzer exits non-zero and keeps the input).
set -euo pipefail
build=$1
seconds=${2:-60}
fuzzer=${3:-fuzz_pack_picture}
seeds=corpus
[ "$fuzzer" = fuzz_read_scene ] && seeds=corpus_scene
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build"/fuzz/"$seeds"/* "$work"/
"$build"/fuzz/"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$build"/fuzz/ "$work" 2>&1 | tail -n 12
