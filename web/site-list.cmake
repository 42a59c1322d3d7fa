# The site's list for its service worker: every file the site folder holds (but those named
# below) with its SHA-256, and the release's version, written into the worker (TEMPLATE, at
# @ZEB_SITE@) as SITE_DIR/zeb-sw.js. A new release changes the worker's bytes, which is how a
# browser that keeps the old site learns of the new one.
#   cmake -DSITE_DIR=DIR -DVERSION=V -DTEMPLATE=web/page/zeb-sw.js -P web/site-list.cmake
foreach(arg SITE_DIR VERSION TEMPLATE)
  if(NOT ${arg})
    message(FATAL_ERROR "site list: ${arg} not given")
  endif()
endforeach()
file(GLOB_RECURSE zeb_site_names RELATIVE ${SITE_DIR} ${SITE_DIR}/*)
# Not kept: the worker itself; the preview card, which only preview makers fetch; a file whose
# gzipped copy is beside it, since a browser with service workers fetches the copy
# (DecompressionStream) and keeping both would move the large files twice on the first visit;
# and the licences, which a visit itself never fetches and the show does not need offline: a
# sixth of a megabyte that the first visit would otherwise move as well.
list(REMOVE_ITEM zeb_site_names zeb-sw.js zeb98-card.png licenses.txt)
foreach(name ${zeb_site_names})
  if(name MATCHES "\\.gz$")
    string(REGEX REPLACE "\\.gz$" "" plain "${name}")
    list(REMOVE_ITEM zeb_site_names "${plain}")
  endif()
endforeach()
list(SORT zeb_site_names)
set(zeb_site_entries "")
foreach(name ${zeb_site_names})
  file(SHA256 ${SITE_DIR}/${name} hash)
  list(APPEND zeb_site_entries "    [\"${name}\", \"${hash}\"]")
endforeach()
list(JOIN zeb_site_entries ",\n" zeb_site_entries)
set(zeb_site_files "[\n${zeb_site_entries}\n  ]")
# The store's name: the version and the hash of the list, so that a changed file with an
# unchanged version is a new store too.
string(SHA256 zeb_site_hash "${VERSION}\n${zeb_site_files}")
string(SUBSTRING ${zeb_site_hash} 0 16 zeb_site_hash)
set(ZEB_SITE "{\n  version: \"${VERSION}\",\n  hash: \"${zeb_site_hash}\",\n  files: ${zeb_site_files},\n}")
configure_file(${TEMPLATE} ${SITE_DIR}/zeb-sw.js @ONLY)
