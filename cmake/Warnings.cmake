# Warnings are errors everywhere in the project's own code. -Wfloat-conversion keeps every
# float-to-integer conversion explicit, where its range can be seen to be checked.
function(zeb_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wfloat-conversion -Werror)
  # GCC 12 reports std::string's own inlined copies as overlapping at -O2 (GCC bug 105329); the
  # warning stays on, but it cannot fail the build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-error=restrict)
  endif()
endfunction()
