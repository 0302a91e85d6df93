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

# The window's icon is the helicopter of the desktop's icons, made by the
# same tool at build time and built into the program.
set(window_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/window_icon)
set(window_icon ${window_icon_dir}/64x64/apps/rotorflug.png)
add_custom_command(
  OUTPUT ${window_icon}
  COMMAND rotorflug-icon ${window_icon_dir} 64
  DEPENDS rotorflug-icon
  COMMENT "Making the window's icon from the helicopter's picture"
  VERBATIM)
add_custom_target(rf_window_icon DEPENDS ${window_icon})
add_dependencies(rf_desktop rf_window_icon)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/hosts/desktop/window_icon.cpp PROPERTIES
  COMPILE_DEFINITIONS ROTORFLUG_WINDOW_ICON="${window_icon}"
  OBJECT_DEPENDS ${window_icon})
