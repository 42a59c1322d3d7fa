#!/usr/bin/env bash
# Another build's show against the native one, each check a ctest test of that build: the
# WebAssembly build (build-web, zebcapture.js under node), the arm64 build (build-arm64, its
# zebcapture under qemu-user) and the Windows build (build-win, zebcapture.exe under Wine):
#   tests/cross/show-tests.sh CHECK ZEBCAPTURE NATIVE_BUILD SOURCE_DIR
# CHECK is one of
#   golden     every checkpoint of tests/golden/default_show.txt (tick, music position, picture
#              hash) and the show's length, from a run under node of default_show.keys
#   trace      the whole show under tests/cross/every_loop.keys (keys and mouse in every loop, the
#              VGA card's 3:3:2 frames) gives the native trace line for line
#   wav        the sound of that script at 35 frames a second equals the native WAV sample
#              for sample
#   frames     PNG frames of that run equal the native ones byte for byte, and so do the F12
#              screenshots taken in three of its loops
#   bad-input  a missing or damaged pack or music, a bad key script, option or card give the
#              native messages on both streams and the native exit status; --video says why
#              it cannot run (WebAssembly only)
#   zebpack    (Windows) the build's zebpack builds the native build's pictures into the
#              native pack, also over an existing file, and lists, extracts, decodes and reads
#              scenes as the native zebpack does
#   video      (Windows) --video hands ffmpeg.exe (tests/standin/ffmpeg_standin.cpp, found beside
#              zebcapture.exe) the pictures and the sound that the native --video hands the same
#              stand-in built natively, through the named pipe; without ffmpeg.exe one sentence
#              says what to install and the status is not 0
# A ZEBCAPTURE ending in .js runs under node (ZEB_NODE, default: node), any other under
# ZEB_EMULATOR (e.g. qemu-aarch64-static, tools/win/wine-run.sh PREFIX; empty: as it is).
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: show-tests.sh CHECK ZEBCAPTURE NATIVE_BUILD SOURCE_DIR" >&2; exit 2; }
check=$1 other=$2 native_build=$3 source=$4
native="$native_build/zebcapture"
node=${ZEB_NODE:-node}
for file in "$other" "$native" "$native_build/tovranic.xm" "$native_build/pelsark."; do
  [ -e "$file" ] || { echo "show-tests: $file is missing (build the native show first)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A show folder with the native build's music and pack. Windows drops a name's trailing dot, so
# a Windows program opens pelsark. as the file pelsark: a link of that name follows the pack
# through whatever a check does to it.
show_folder() {
  mkdir -p "$work/$1"
  cp "$native_build/tovranic.xm" "$native_build/pelsark." "$work/$1/"
  if [[ $other == *.exe ]]; then ln -s pelsark. "$work/$1/pelsark"; fi
}
run_other() {
  if [[ $other == *.js ]]; then
    "$node" --no-experimental-fetch "$other" "$@"
  else
    ${ZEB_EMULATOR:-} "$other" "$@"
  fi
}
fail() { echo "FAIL: $*" >&2; exit 1; }

case "$check" in
  golden)
    table="$source/tests/golden/default_show.txt"
    show_folder show
    run_other --dir "$work/show" --card vbe20 --max-frames 20000 --keys "$source/tests/golden/default_show.keys" \
      --trace "$work/trace.txt" >/dev/null
    awk -v trace="$work/trace.txt" -f "$source/tests/golden/match.awk" "$table"
    ;;
  trace | wav | frames)
    show_folder native
    show_folder other
    keys="$source/tests/cross/every_loop.keys"
    if [ "$check" = frames ]; then
      # F12 in the title, the browser and the closing scene: screenshots into each show folder.
      { cat "$keys"; printf 'f600 tap F12\nf3300 tap F12\nf4500 tap F12\n'; } >"$work/frames.keys"
      keys="$work/frames.keys"
    fi
    args=(--card vga --max-frames 20000 --keys "$keys")
    case "$check" in
      trace) out() { echo --trace "$1/trace.txt"; } ;;
      wav) out() { echo --wav "$1/sound.wav" --fps 35; } ;;  # sound in other pieces than at 70
      frames) out() { echo --frames "$1/frames" --frame-list 0,500,1001-1003,2900,3150,3300,3805,3900,4500,5000; } ;;
    esac
    mkdir -p "$work/native/frames" "$work/other/frames"
    # shellcheck disable=SC2046
    "$native" --dir "$work/native" "${args[@]}" $(out "$work/native") >/dev/null
    # shellcheck disable=SC2046
    run_other --dir "$work/other" "${args[@]}" $(out "$work/other") >/dev/null
    case "$check" in
      trace)
        lines=$(wc -l <"$work/native/trace.txt")
        [ "$lines" -gt 4000 ] || fail "the native trace has only $lines lines"
        if ! cmp -s "$work/native/trace.txt" "$work/other/trace.txt"; then
          diff "$work/native/trace.txt" "$work/other/trace.txt" | head -n 20 >&2
          fail "the traces differ (< native, > the other build)"
        fi
        echo "$lines trace lines equal"
        ;;
      wav)
        size=$(stat -c %s "$work/native/sound.wav")
        [ "$size" -gt 1000000 ] || fail "the native WAV has only $size bytes"
        if ! cmp -s "$work/native/sound.wav" "$work/other/sound.wav"; then
          python3 - "$work/native/sound.wav" "$work/other/sound.wav" >&2 <<'EOF'
import math, struct, sys
a, b = (open(p, 'rb').read() for p in sys.argv[1:3])
print(f"sizes {len(a)} and {len(b)} bytes")
n = (min(len(a), len(b)) - 44) // 2
x, y = struct.unpack_from(f'<{n}h', a, 44), struct.unpack_from(f'<{n}h', b, 44)
worst = max((abs(p - q), i) for i, (p, q) in enumerate(zip(x, y)))
print(f"largest difference {worst[0]} at sample {worst[1]} "
      f"({20 * math.log10(worst[0] / 32768) if worst[0] else float('-inf'):.1f} dBFS)")
EOF
          fail "the WAVs differ"
        fi
        echo "$(((size - 44) / 4)) sample frames equal"
        ;;
      frames)
        count=$(find "$work/native/frames" -name '*.png' | wc -l)
        [ "$count" -eq 12 ] || fail "the native run wrote $count frames, not 12"
        diff -r "$work/native/frames" "$work/other/frames" >&2 || fail "the PNG frames differ"
        shots=$(cd "$work/native" && ls zeb98-*.png 2>/dev/null | wc -l)
        [ "$shots" -eq 6 ] || fail "the native run took $shots screenshot files, not 6"
        for shot in "$work"/native/zeb98-*.png; do
          cmp -s "$shot" "$work/other/$(basename "$shot")" || fail "screenshot $(basename "$shot") differs"
        done
        echo "$count PNG frames and $shots screenshot files equal"
        ;;
    esac
    ;;
  bad-input)
    # Each case: a name, what to do to the folder, and the options after --dir.
    compare() {
      local name=$1 status_native status_other
      shift
      set +e
      "$native" --dir "$work/$name-native" "$@" >"$work/$name.native.out" 2>"$work/$name.native.err"
      status_native=$?
      run_other --dir "$work/$name-other" "$@" >"$work/$name.other.out" 2>"$work/$name.other.err"
      status_other=$?
      set -e
      [ "$status_native" = "$status_other" ] || fail "$name: exit status $status_other, native $status_native"
      cmp -s "$work/$name.native.out" "$work/$name.other.out" ||
        { diff "$work/$name.native.out" "$work/$name.other.out" >&2; fail "$name: standard output differs"; }
      cmp -s "$work/$name.native.err" "$work/$name.other.err" ||
        { diff "$work/$name.native.err" "$work/$name.other.err" >&2; fail "$name: standard error differs"; }
      echo "$name: exit status $status_native, $(wc -c <"$work/$name.native.out") + $(wc -c <"$work/$name.native.err") bytes of messages alike"
    }
    # prepare NAME COMMAND...: both folders of case NAME, then COMMAND run in each.
    prepare() {
      local name=$1
      shift
      for side in native other; do
        show_folder "$name-$side"
        (cd "$work/$name-$side" && "$@")
      done
    }
    # 400 bytes of 0xFF at offset $1 of the pack.
    spoil() { head -c 400 /dev/zero | tr '\0' '\377' | dd of=pelsark. bs=1 seek="$1" conv=notrunc status=none; }
    printf 'f10 tap Escape\nf200 tap Escape\n' >"$work/escape.keys"
    printf 'f10 tap NoSuchKey\n' >"$work/bad.keys"
    prepare no-pack rm pelsark.
    compare no-pack --keys "$work/escape.keys"
    prepare cut-pack truncate -s 300000 pelsark.
    compare cut-pack --keys "$work/escape.keys"
    # 100 bytes into the ring's scene (read at start-up) and the closing scene (read after the
    # browser), where zebpack finds them.
    item_at() { "$native_build/zebpack" list "$native_build/pelsark." | awk -v item="$1" '$2 == item { print $3 + 100 }'; }
    prepare bad-ring-scene spoil "$(item_at RingSceneFile)"
    compare bad-ring-scene --keys "$work/escape.keys"
    prepare bad-closing-scene spoil "$(item_at ClosingSceneFile)"
    compare bad-closing-scene --keys "$work/escape.keys"
    prepare no-music rm tovranic.xm
    compare no-music --keys "$work/escape.keys"
    prepare bad-music truncate -s 2000 tovranic.xm
    compare bad-music --keys "$work/escape.keys"
    prepare bad-keys true
    compare bad-keys --keys "$work/bad.keys"
    prepare bad-option true
    compare bad-option --frames
    prepare bad-card true
    compare bad-card --card nosuchcard
    # No ffmpeg child process under node: one line that says so, and the native status for a
    # capture whose video cannot start.
    [[ $other == *.js ]] || exit 0
    set +e
    run_other --dir "$work/bad-card-other" --video "$work/show.mkv" >"$work/video.out" 2>"$work/video.err"
    status=$?
    set -e
    [ "$status" = 2 ] || fail "--video: exit status $status"
    grep -qx "zebcapture: --video needs ffmpeg as a child process, which the WebAssembly build cannot start; use the native zebcapture" \
      "$work/video.err" || fail "--video: $(cat "$work/video.err")"
    [ ! -s "$work/video.out" ] || fail "--video printed: $(cat "$work/video.out")"
    echo "--video: exit status 2 and its message"
    ;;
  zebpack)
    pack=$(dirname "$other")/zebpack.exe
    run_pack() { ${ZEB_EMULATOR:-} "$pack" "$@"; }
    same() {  # NAME FILE_NATIVE FILE_OTHER
      cmp -s "$2" "$3" || { diff "$2" "$3" | head -n 20 >&2; fail "zebpack $1 differs from the native one"; }
    }
    mkdir -p "$work/native" "$work/other"
    echo "an older file" >"$work/other/pack"
    run_pack build "$native_build/art/pack.manifest" -o "$work/other/pack" >/dev/null
    same build "$native_build/pelsark." "$work/other/pack"
    "$native_build/zebpack" list "$native_build/pelsark." >"$work/native/list.txt"
    run_pack list "$work/other/pack" >"$work/other/list.txt"
    same list "$work/native/list.txt" "$work/other/list.txt"
    "$native_build/zebpack" extract "$native_build/pelsark." "$work/native/items" >/dev/null
    run_pack extract "$work/other/pack" "$work/other/items" >/dev/null
    diff -r "$work/native/items" "$work/other/items" >&2 || fail "zebpack extract differs from the native one"
    bmp=$(find "$work/native/items" -name '*.bmp' | sort | head -n 1)
    "$native_build/zebpack" decode "$bmp" "$work/native/decoded.png" >/dev/null
    run_pack decode "$bmp" "$work/other/decoded.png" >/dev/null
    same decode "$work/native/decoded.png" "$work/other/decoded.png"
    "$native_build/zebpack" scene "$native_build/art/ring_scene.3ds" --at 0,80,800 >"$work/native/scene.json"
    run_pack scene "$native_build/art/ring_scene.3ds" --at 0,80,800 >"$work/other/scene.json"
    same scene "$work/native/scene.json" "$work/other/scene.json"
    echo "zebpack build (over an older file), list, extract ($(find "$work/native/items" -type f | wc -l) files), decode and scene as native"
    ;;
  video)
    show_folder native
    show_folder other
    mkdir -p "$work/bin" "$work/alone"
    cp "$other" "$(dirname "$other")/standin/ffmpeg.exe" "$work/bin/"
    cp "$other" "$work/alone/"
    args=(--card vga --max-frames 20000 --keys "$source/tests/cross/every_loop.keys")
    start=$(date +%s.%N)
    PATH="$(cd "$native_build" && pwd)/standin:$PATH" "$native" --dir "$work/native" "${args[@]}" --video "$work/native/show.mkv" \
      >/dev/null 2>"$work/native.err" || fail "native --video: $(cat "$work/native.err")"
    middle=$(date +%s.%N)
    ${ZEB_EMULATOR:-} "$work/bin/$(basename "$other")" --dir "$work/other" "${args[@]}" --video "$work/other/show.mkv" \
      >/dev/null 2>"$work/other.err" || fail "--video: $(cat "$work/other.err")"
    end=$(date +%s.%N)
    grep -q '^frames [1-9]' "$work/native/show.mkv" || fail "the native stand-in read: $(cat "$work/native/show.mkv")"
    cmp -s "$work/native/show.mkv" "$work/other/show.mkv" ||
      { diff "$work/native/show.mkv" "$work/other/show.mkv" >&2; fail "ffmpeg was handed other pictures or sound"; }
    cmp -s "$work/native/show.mkv.s16" "$work/other/show.mkv.s16" || fail "ffmpeg was handed other sound"
    printf '%s; native %.1f s, this build %.1f s\n' "$(tr '\n' ' ' <"$work/native/show.mkv")" \
      "$(echo "$middle - $start" | bc)" "$(echo "$end - $middle" | bc)"
    set +e
    ${ZEB_EMULATOR:-} "$work/alone/$(basename "$other")" --dir "$work/other" --video "$work/alone.mkv" \
      >"$work/alone.out" 2>"$work/alone.err"
    status=$?
    set -e
    [ "$status" != 0 ] || fail "--video without ffmpeg.exe: exit status 0"
    grep -q "ffmpeg.exe was not found" "$work/alone.err" || fail "--video without ffmpeg.exe: $(cat "$work/alone.err")"
    echo "without ffmpeg.exe: exit status $status and: $(cat "$work/alone.err")"
    ;;
  *) echo "show-tests: unknown check '$check'" >&2; exit 2 ;;
esac
