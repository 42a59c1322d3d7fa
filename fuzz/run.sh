#!/usr/bin/env bash
# Runs the picture-loader fuzzer for a while: fuzz/run.sh BUILD_DIR SECONDS
# Any crash or sanitizer report fails the run (libFuzzer exits non-zero and keeps the input).
set -euo pipefail
build=$1
seconds=${2:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build"/fuzz/corpus/* "$work"/
"$build"/fuzz/fuzz_pack_picture -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$build"/fuzz/ "$work" 2>&1 | tail -n 12
