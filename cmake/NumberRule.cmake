# The build's rule for numbers, for every target (x86-64 and arm64 Linux, WebAssembly, Windows)
# and every file it compiles, the project's own and the libraries it builds from Debian's source
# (libimagequant): no contraction of a*b+c into fused multiply-adds, which GCC does by default
# where the processor has them (every arm64) and which rounds once where the source rounds twice.
# The other half of the rule is in the code: the transcendental functions are musl's
# (third_party/musl), never the platform's. Together they give the same bytes on every target.
add_compile_options(-ffp-contract=off)
