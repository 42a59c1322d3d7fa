# What each released program holds, as its linker says: zeb_link_map(TARGET...) has the link
# write TARGET's map, NAME.map beside the program NAME (NAME.exe, NAME.js): every archive member
# and object it pulled in, from which the release's notices are made and checked
# (tools/release/notices.sh). Emscripten hands its linker no -Map: there the map is the linker's
# trace of its inputs, kept by a link launcher (tools/release/link-trace.sh). Either is a file
# beside the program and changes none of its bytes.
function(zeb_link_map)
  get_filename_component(root ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.. ABSOLUTE)
  foreach(target ${ARGN})
    set(map "$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.map")
    if(EMSCRIPTEN)
      get_target_property(dir ${target} BINARY_DIR)
      set_property(TARGET ${target} PROPERTY RULE_LAUNCH_LINK "${root}/tools/release/link-trace.sh ${dir}/${target}.map")
    else()
      target_link_options(${target} PRIVATE "LINKER:-Map=${map}")
    endif()
  endforeach()
endfunction()
