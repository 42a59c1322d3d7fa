# The show in a web page: zebweb.{js,wasm}, the show on the web host (src/host/web,
# src/music/web), and the site folder build-web/site/ that any static host can serve as it is:
# the page (web/page), the program, and the default pack and music from the native build.
# Included by the root CMakeLists.txt in the web build, after the show's libraries.

# The page's show throws nothing and catches nothing: without Emscripten's JavaScript exception
# support every call stays a plain WebAssembly call, which the show's speed and Asyncify's
# unwinding both want. So the page links copies of the show's libraries and of the web host,
# compiled without it (toolchain.cmake), in the link order of every program (zeb_show); not the
# capture (the virtual host's layer) nor the other backends.
set(zeb_page_libraries ${ZEB_SUBSYSTEMS})
list(TRANSFORM zeb_page_libraries PREPEND zeb_)
zeb_web_page_libraries(_page ${zeb_page_libraries} zeb_backend_web)
zeb_show(zeb_show_web BACKEND zeb_backend_web SUFFIX _page)
add_executable(zebweb ${ZEB_ROOT}/apps/zebweb.cpp ${ZEB_ROOT}/src/host/web/page_contract.cpp)
target_link_libraries(zebweb PRIVATE zeb_show_web)
zeb_warnings(zebweb)
zeb_web_no_exceptions(zebweb)

# One thread, no special headers: the show yields to its event loop (the runner's worker, or the
# page's) at the end of every pass through Asyncify (the two page functions that wait). Only
# direct calls lead from main to those waits (apps/zebweb.cpp), so Asyncify is told that no
# indirect call is on the stack when the show yields: it instruments the few functions on that
# way instead of every kernel reached through a pointer, libopenmpt and all their callers (a
# program half again as large, and slower). The runner starts main itself, once it has put the
# pack and the music into the program's folder, and a new instance to watch again.
# What the page calls (main, malloc and the zeb_web_ functions) and the page's functions that
# yield come from the contract's header, src/host/web/page_contract.h.
set(zeb_page_contract ${ZEB_ROOT}/src/host/web/page_contract.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zeb_page_contract})
file(STRINGS ${zeb_page_contract} zeb_page_exports REGEX "^[a-z].* zeb_web_[a-z_]+\\(")
list(TRANSFORM zeb_page_exports REPLACE "^.* (zeb_web_[a-z_]+)\\(.*$" "_\\1")
file(STRINGS ${zeb_page_contract} zeb_page_yields REGEX "^[a-z].* ZebPage[A-Za-z]+\\(.*// yields$")
list(TRANSFORM zeb_page_yields REPLACE "^.* (ZebPage[A-Za-z]+)\\(.*$" "\\1")
if(NOT zeb_page_exports OR NOT zeb_page_yields)
  message(FATAL_ERROR "no exports or no yielding imports in ${zeb_page_contract}")
endif()
list(PREPEND zeb_page_exports _main _malloc)
list(JOIN zeb_page_exports "," zeb_page_exports)
list(JOIN zeb_page_yields "," zeb_page_yields)
target_link_options(zebweb PRIVATE
  -sENVIRONMENT=web,worker -sMODULARIZE=1 -sEXPORT_NAME=createZebShow
  -sASYNCIFY=1 "-sASYNCIFY_IMPORTS=[${zeb_page_yields}]" -sASYNCIFY_STACK_SIZE=65536
  -sASYNCIFY_IGNORE_INDIRECT=1
  -sINITIAL_MEMORY=33554432 -sALLOW_MEMORY_GROWTH=1
  "-sEXPORTED_FUNCTIONS=[${zeb_page_exports}]" "-sEXPORTED_RUNTIME_METHODS=[FS,ENV,callMain]"
  -sEXIT_RUNTIME=0 -sINVOKE_RUN=0)
set_target_properties(zebweb PROPERTIES SUFFIX .js)
# The linker's map (zebweb.map): what the program holds, for the site's licenses.txt.
zeb_link_map(zebweb)

# The site: the page's files, the program, its licences, and the default pack (as pelsark.pack:
# a name that ends in a dot does not survive every host's file system) and music.
set(ZEB_SITE_DIR ${CMAKE_BINARY_DIR}/site)
file(GLOB zeb_page_files CONFIGURE_DEPENDS ${ZEB_ROOT}/web/page/*)
# The page's script API names the release's version (zeb98.version), filled in here: that file
# is copied from the build, the others as they are.
list(FILTER zeb_page_files EXCLUDE REGEX "/zeb98\\.js$")
configure_file(${ZEB_ROOT}/web/page/zeb98.js ${CMAKE_BINARY_DIR}/page/zeb98.js @ONLY)
# The page's contract with the program names the show's keys and the pack's closing item, which
# tools/web/zebpagekeys writes from the show's own tables (src/host/browserinput.cpp), here under node.
list(FILTER zeb_page_files EXCLUDE REGEX "/zeb-contract\\.js$")
add_executable(zebpagekeys ${ZEB_ROOT}/tools/web/zebpagekeys.cpp ${ZEB_ROOT}/src/host/browserinput.cpp
  ${ZEB_ROOT}/src/machine/console.cpp)
target_include_directories(zebpagekeys PRIVATE ${ZEB_ROOT}/src)
zeb_warnings(zebpagekeys)
zeb_node_program(zebpagekeys)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/page/zeb-contract.js
  COMMAND zebpagekeys ${CMAKE_BINARY_DIR}/page/show-keys.cmake
  COMMAND ${CMAKE_COMMAND} -DKEYS=${CMAKE_BINARY_DIR}/page/show-keys.cmake -DTEMPLATE=${ZEB_ROOT}/web/page/zeb-contract.js
    -DOUT=${CMAKE_BINARY_DIR}/page/zeb-contract.js -P ${ZEB_ROOT}/web/page-keys.cmake
  DEPENDS zebpagekeys ${ZEB_ROOT}/web/page/zeb-contract.js ${ZEB_ROOT}/web/page-keys.cmake
  COMMENT "The page's contract with the show's keys")
# The link's preview card, the icons and the web app manifest. The card is the title fully faded
# in (tools/web/zebcard.cpp picks it from the opening's frames, written by the native
# zebcapture); the icons are zebart's, the maskable one padded to the safe zone. ZEB_SITE_URL,
# the address the site is served at, makes the card's addresses absolute, as preview makers want
# them; without it they stay relative. The page's head takes the values as HTML-escaped text.
set(ZEB_SITE_URL "" CACHE STRING "The absolute address the site is served at (https://example.org/zeb98/), for the preview card")
set(zeb_card_frames ${CMAKE_BINARY_DIR}/card-frames)
find_program(ZEB_ZOPFLIPNG zopflipng REQUIRED NO_CMAKE_FIND_ROOT_PATH)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/page/zeb98-card.png
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zeb_card_frames}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zeb_card_frames}
  # The opening's first 10 s: the title's fade-in and its still before the logo's flash.
  COMMAND ${ZEB_NATIVE_BUILD}/zebcapture --dir ${ZEB_NATIVE_BUILD} --frames ${zeb_card_frames} --max-frames 700 > /dev/null
  COMMAND ${ZEB_NATIVE_BUILD}/zebcard ${CMAKE_BINARY_DIR}/page/zeb98-card.png ${zeb_card_frames}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zeb_card_frames}
  DEPENDS ${ZEB_NATIVE_BUILD}/zebcapture ${ZEB_NATIVE_BUILD}/zebcard ${ZEB_NATIVE_BUILD}/pelsark. ${ZEB_NATIVE_BUILD}/tovranic.xm
  COMMENT "The site's preview card, zeb98-card.png")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/page/zeb98-icon-maskable-512.png
  COMMAND ${ZEB_NATIVE_BUILD}/zebcard --maskable ${CMAKE_BINARY_DIR}/page/zeb98-icon-maskable-512.png
    ${ZEB_NATIVE_BUILD}/art/zeb98-icon-256.png 512
  COMMAND ${ZEB_ZOPFLIPNG} -y ${CMAKE_BINARY_DIR}/page/zeb98-icon-maskable-512.png ${CMAKE_BINARY_DIR}/page/zeb98-icon-maskable-512.png > /dev/null
  DEPENDS ${ZEB_NATIVE_BUILD}/zebcard ${ZEB_NATIVE_BUILD}/art/zeb98-icon-256.png
  COMMENT "The site's maskable icon")
# The 512 one is the maskable one alone: the painting at 512 is three times its bytes, which a
# first visit would move as well (the browser takes the manifest's largest icon). Each icon the
# browser fetches is packed again by zopflipng (the same pixels, a tenth fewer bytes, the same
# bytes every build), for the same reason.
set(zeb_site_icons)
foreach(size 16 32 180 192)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/page/zeb98-icon-${size}.png
    COMMAND ${ZEB_ZOPFLIPNG} -y ${ZEB_NATIVE_BUILD}/art/zeb98-icon-${size}.png ${CMAKE_BINARY_DIR}/page/zeb98-icon-${size}.png > /dev/null
    DEPENDS ${ZEB_NATIVE_BUILD}/art/zeb98-icon-${size}.png
    COMMENT "The site's icon of ${size} pixels")
  list(APPEND zeb_site_icons ${CMAKE_BINARY_DIR}/page/zeb98-icon-${size}.png)
endforeach()
# index.html's head: the card's addresses, absolute under ZEB_SITE_URL.
if(ZEB_SITE_URL AND NOT ZEB_SITE_URL MATCHES "/$")
  set(ZEB_SITE_URL "${ZEB_SITE_URL}/")
endif()
string(REPLACE "&" "&amp;" zeb_card_url_text "${ZEB_SITE_URL}")
string(REPLACE "<" "&lt;" zeb_card_url_text "${zeb_card_url_text}")
string(REPLACE ">" "&gt;" zeb_card_url_text "${zeb_card_url_text}")
string(REPLACE "\"" "&quot;" zeb_card_url_text "${zeb_card_url_text}")
string(REPLACE "'" "&#39;" zeb_card_url_text "${zeb_card_url_text}")
if(ZEB_SITE_URL)
  set(ZEB_CARD_HEAD "<meta property=\"og:url\" content=\"${zeb_card_url_text}\">\n<meta property=\"og:image\" content=\"${zeb_card_url_text}zeb98-card.png\">\n<meta name=\"twitter:image\" content=\"${zeb_card_url_text}zeb98-card.png\">")
else()
  set(ZEB_CARD_HEAD "<meta property=\"og:image\" content=\"zeb98-card.png\">\n<meta name=\"twitter:image\" content=\"zeb98-card.png\">")
endif()
configure_file(${ZEB_ROOT}/web/page/index.html ${CMAKE_BINARY_DIR}/page/index.html @ONLY)
set(zeb_card_files ${CMAKE_BINARY_DIR}/page/zeb98-card.png ${CMAKE_BINARY_DIR}/page/zeb98-icon-maskable-512.png
    ${CMAKE_BINARY_DIR}/page/index.html ${zeb_site_icons})
list(FILTER zeb_page_files EXCLUDE REGEX "/index\\.html$")

# The licences of what the program holds (licenses.txt, linked from the page's small print),
# made from the linker's own list of what zebweb pulled in (tools/release/notices.sh).
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/page/licenses.txt
  COMMAND ${ZEB_ROOT}/tools/release/notices.sh write ${CMAKE_BINARY_DIR}/page/licenses.txt
    "zeb98 ${ZEB_VERSION} on the web: the licences" zebweb.wasm=${CMAKE_BINARY_DIR}/zebweb.map
  DEPENDS zebweb ${ZEB_ROOT}/tools/release/notices.sh ${ZEB_ROOT}/tools/release/notices.txt ${ZEB_ROOT}/LICENSE
    ${ZEB_ROOT}/third_party/musl/COPYRIGHT
  COMMENT "The site's licenses.txt")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/site.stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZEB_SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${zeb_page_files} ${ZEB_SITE_DIR}/
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/page/zeb98.js ${CMAKE_BINARY_DIR}/page/zeb-contract.js
    ${CMAKE_BINARY_DIR}/page/licenses.txt ${ZEB_SITE_DIR}/
  COMMAND ${CMAKE_COMMAND} -E copy ${zeb_card_files} ${ZEB_SITE_DIR}/
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:zebweb> $<TARGET_FILE_DIR:zebweb>/zebweb.wasm ${ZEB_SITE_DIR}/
  COMMAND ${CMAKE_COMMAND} -E copy ${ZEB_NATIVE_BUILD}/pelsark. ${ZEB_SITE_DIR}/pelsark.pack
  COMMAND ${CMAKE_COMMAND} -E copy ${ZEB_NATIVE_BUILD}/tovranic.xm ${ZEB_SITE_DIR}/tovranic.xm
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/site.stamp
  DEPENDS zebweb ${zeb_page_files} ${zeb_card_files} ${CMAKE_BINARY_DIR}/page/zeb98.js ${CMAKE_BINARY_DIR}/page/zeb-contract.js
    ${CMAKE_BINARY_DIR}/page/licenses.txt ${ZEB_NATIVE_BUILD}/pelsark. ${ZEB_NATIVE_BUILD}/tovranic.xm
  COMMENT "The site in ${ZEB_SITE_DIR}")
# The files the page fetches also gzipped beside themselves (NAME.gz), which the page fetches and unpacks
# itself where the browser can: a first visit then moves little more than a third of the bytes
# from any static host, one that compresses nothing too. Zopfli's gzip, a twentieth smaller than
# gzip -9's, stores no name nor time: the same bytes every build.
find_program(ZEB_ZOPFLI zopfli REQUIRED NO_CMAKE_FIND_ROOT_PATH)
# Each from the file the site copies, so that a change to the page alone packs nothing again.
set(zeb_site_packed zebweb.js zebweb.wasm pelsark.pack tovranic.xm zeb-show.js zeb-audio.js zeb-contract.js zeb-picture.js)
set(zeb_site_unpacked $<TARGET_FILE:zebweb> $<TARGET_FILE_DIR:zebweb>/zebweb.wasm ${ZEB_NATIVE_BUILD}/pelsark.
    ${ZEB_NATIVE_BUILD}/tovranic.xm ${ZEB_ROOT}/web/page/zeb-show.js ${ZEB_ROOT}/web/page/zeb-audio.js
    ${CMAKE_BINARY_DIR}/page/zeb-contract.js ${ZEB_ROOT}/web/page/zeb-picture.js)
set(zeb_site_gz)
foreach(zeb_name zeb_from IN ZIP_LISTS zeb_site_packed zeb_site_unpacked)
  add_custom_command(OUTPUT ${ZEB_SITE_DIR}/${zeb_name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZEB_SITE_DIR}
    COMMAND ${ZEB_ZOPFLI} -c ${zeb_from} > ${ZEB_SITE_DIR}/${zeb_name}.gz
    DEPENDS zebweb ${zeb_from}
    COMMENT "The site's ${zeb_name}.gz")
  list(APPEND zeb_site_gz ${ZEB_SITE_DIR}/${zeb_name}.gz)
endforeach()
# The site kept for offline visits: its service worker, written from web/page/zeb-sw.js with
# the list of every file the site folder holds by then (and each one's SHA-256) and the release's
# version (web/site-list.cmake), in place of the template copied with the page. Made last, from
# the whole folder, whatever it holds.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/site-list.stamp
  COMMAND ${CMAKE_COMMAND} -DSITE_DIR=${ZEB_SITE_DIR} -DVERSION=${ZEB_VERSION} -DTEMPLATE=${ZEB_ROOT}/web/page/zeb-sw.js
    -P ${ZEB_ROOT}/web/site-list.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/site-list.stamp
  DEPENDS ${CMAKE_BINARY_DIR}/site.stamp ${zeb_site_gz} ${ZEB_ROOT}/web/page/zeb-sw.js ${ZEB_ROOT}/web/site-list.cmake
  COMMENT "The site's list for its service worker")
add_custom_target(site ALL DEPENDS ${CMAKE_BINARY_DIR}/site.stamp ${zeb_site_gz} ${CMAKE_BINARY_DIR}/site-list.stamp)

# The page in Debian's headless Chromium (web/tests, puppeteer-core from web/tests' lock file,
# installed by ./zeb): the show from start to end; the page on a host that misbehaves and with a
# sound output that never starts; the page on a phone (Chromium's emulation); then one short
# session each in Firefox ESR and in WebKitGTK (selenium-webdriver, also from the lock file); and
# the site kept for offline visits (its service worker), with the server gone.
# One served site each and few browser sessions, one test at a time, since they measure the
# live show's pace.
if(ZEB_BUILD_TESTS)
  foreach(zeb_browser_test page faults first-visit phone firefox webkit card offline)
    add_test(NAME browser.${zeb_browser_test}
      COMMAND ${ZEB_NODE} --test ${ZEB_ROOT}/web/tests/${zeb_browser_test}.test.mjs)
    set_tests_properties(browser.${zeb_browser_test} PROPERTIES LABELS browser RUN_SERIAL TRUE TIMEOUT 900
      ENVIRONMENT "ZEB_SITE_DIR=${ZEB_SITE_DIR};ZEB_NATIVE_BUILD=${ZEB_NATIVE_BUILD};ZEB_WEB_TEST_OUT=${CMAKE_BINARY_DIR}/browser-test"
      DEPENDS site)
  endforeach()
  # The page's contract with the program: the site's against the program's header and the
  # program it holds, and its reading of a pack's closing item against one the native zebpack made.
  add_test(NAME web.contract COMMAND ${ZEB_NODE} --test ${ZEB_ROOT}/web/tests/contract.test.mjs)
  set_tests_properties(web.contract PROPERTIES
    ENVIRONMENT "ZEB_SITE_DIR=${ZEB_SITE_DIR};ZEB_NATIVE_BUILD=${ZEB_NATIVE_BUILD}")
endif()
