# Warnings are errors everywhere in the project's own code. -Wfloat-conversion keeps every
# float-to-integer conversion explicit, where its range can be seen to be checked.
function(zeb_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wfloat-conversion -Werror)
endfunction()
