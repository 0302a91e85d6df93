# Makes a manual page from its template at build time: the configured
# variables, and the OPTIONS section the program's option table wrote.
# cmake -DTEMPLATE=... -DSECTION=... -DOUT=... -DPROJECT_VERSION=...
#       -DCMAKE_INSTALL_DATADIR=... -P manual_page.cmake
file(READ ${SECTION} OPTIONS_SECTION)
string(REGEX REPLACE "\n$" "" OPTIONS_SECTION "${OPTIONS_SECTION}")
configure_file(${TEMPLATE} ${OUT} @ONLY)
