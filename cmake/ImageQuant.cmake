# libimagequant, the colour reduction of zebpack and zebart, compiled from Debian's source package
# (tools/libs/debian-source.sh fetches it once into a cache) as part of every build, so that it
# follows the build's number rule on every target: Debian's binaries differ by target (SSE on
# amd64 only, whose colour difference adds its terms in another order than the plain code; each
# platform's pow for the gamma tables; fused multiply-adds on arm64), and with OpenMP the k-means
# sums are split by thread; each C library's qsort orders ties its own way. Here: no SSE, no
# OpenMP, musl's pow and powf, a stable sort for qsort (tools/libs/imagequant_prefix.h), no
# contraction.
# ZEB_IMAGEQUANT_SOURCE names an unpacked source instead (a machine without apt).
set(ZEB_IMAGEQUANT_SOURCE "" CACHE PATH "Unpacked source of Debian's libimagequant (empty: fetched with apt-get source)")
if(NOT ZEB_IMAGEQUANT_SOURCE)
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../tools/libs/debian-source.sh libimagequant
                  OUTPUT_VARIABLE zeb_liq_dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE zeb_liq_status)
  if(NOT zeb_liq_status EQUAL 0)
    message(FATAL_ERROR "Debian's libimagequant source could not be fetched (./zeb setup adds apt's deb-src entry)")
  endif()
  set(ZEB_IMAGEQUANT_SOURCE ${zeb_liq_dir} CACHE PATH "Unpacked source of Debian's libimagequant (empty: fetched with apt-get source)" FORCE)
endif()
add_library(zeb_imagequant STATIC
  ${ZEB_IMAGEQUANT_SOURCE}/libimagequant.c ${ZEB_IMAGEQUANT_SOURCE}/blur.c ${ZEB_IMAGEQUANT_SOURCE}/mediancut.c
  ${ZEB_IMAGEQUANT_SOURCE}/mempool.c ${ZEB_IMAGEQUANT_SOURCE}/nearest.c ${ZEB_IMAGEQUANT_SOURCE}/pam.c
  ${ZEB_IMAGEQUANT_SOURCE}/kmeans.c ${CMAKE_CURRENT_LIST_DIR}/../tools/libs/merge_sort.c)
target_include_directories(zeb_imagequant SYSTEM PUBLIC ${ZEB_IMAGEQUANT_SOURCE})
set_target_properties(zeb_imagequant PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
target_compile_definitions(zeb_imagequant PRIVATE USE_SSE=0)
target_compile_options(zeb_imagequant PRIVATE -fno-math-errno
                       -include ${CMAKE_CURRENT_LIST_DIR}/../tools/libs/imagequant_prefix.h)
target_link_libraries(zeb_imagequant PUBLIC zeb_musl_maths)
