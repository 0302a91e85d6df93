# Writes the page's service worker: the cache's name is a hash of every file
# it keeps, so that each build of the page gets a cache of its own.
#
#   cmake -DPAGE=DIR -DFILES=a,b,... -DTEMPLATE=sw.js -P service_worker.cmake
#
# FILES are relative to PAGE; "./" stands for index.html, the page itself.
string(REPLACE "," ";" files "${FILES}")
set(listing "")
set(quoted "")
foreach(file ${files})
  set(path ${PAGE}/${file})
  if(file STREQUAL "./")
    set(path ${PAGE}/index.html)
  endif()
  file(SHA256 ${path} hash)
  string(APPEND listing "${file} ${hash}\n")
  if(quoted)
    string(APPEND quoted ", ")
  endif()
  string(APPEND quoted "'${file}'")
endforeach()
file(SHA256 ${TEMPLATE} hash)
string(APPEND listing "sw.js ${hash}\n")
string(SHA256 version "${listing}")
string(SUBSTRING ${version} 0 16 version)
set(ROTORFLUG_CACHE "rotorflug-${version}")
set(ROTORFLUG_FILES "${quoted}")
configure_file(${TEMPLATE} ${PAGE}/sw.js @ONLY)
