#!/bin/sh
# The link command given, with the linker's trace of its inputs (lld's --trace, one input a
# line on standard output) kept in TRACE: WebAssembly's map (Emscripten passes no -Map to its
# linker). cmake/LinkMap.cmake sets it as the program's link launcher:
#   link-trace.sh TRACE LINK-COMMAND...
set -e
trace=$1
shift
"$@" -Wl,--trace >"$trace.new"
mv "$trace.new" "$trace"
