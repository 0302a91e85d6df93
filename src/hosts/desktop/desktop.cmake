# The window's notes are written in a font built into the program, so that
# they need no font installed where it runs.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
find_file(ROTORFLUG_NOTE_FONT DejaVuSans-Bold.ttf
          PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH REQUIRED)
target_link_libraries(rf_desktop PRIVATE PkgConfig::SDL2_TTF)
set(note_font_source ${CMAKE_CURRENT_SOURCE_DIR}/hosts/desktop/note_font.cpp)
set_source_files_properties(${note_font_source} PROPERTIES
  COMPILE_DEFINITIONS ROTORFLUG_NOTE_FONT="${ROTORFLUG_NOTE_FONT}"
  OBJECT_DEPENDS ${ROTORFLUG_NOTE_FONT})
