# The page's contract (web/page/zeb-contract.js) with the show's keys filled in, from the list
# tools/web/zebpagekeys wrote (KEYS, a CMake file that sets ZEB_SHOW_KEYS).
#   cmake -DKEYS=FILE -DTEMPLATE=web/page/zeb-contract.js -DOUT=FILE -P web/page-keys.cmake
foreach(arg KEYS TEMPLATE OUT)
  if(NOT ${arg})
    message(FATAL_ERROR "page keys: ${arg} not given")
  endif()
endforeach()
include(${KEYS})
if(NOT ZEB_SHOW_KEYS)
  message(FATAL_ERROR "page keys: ${KEYS} names no key")
endif()
configure_file(${TEMPLATE} ${OUT} @ONLY)
