# The browser build (Emscripten): only the layers the page needs. The art
# tables and the level files are made at build time by tools that run on the
# build machine, so they come from a native build (scripts/web.sh makes one).
set(ROTORFLUG_ART_TABLE "" CACHE FILEPATH "rotorflug-art-table of a native build")
set(ROTORFLUG_LEVEL_TOOL "" CACHE FILEPATH "rotorflug-level of a native build")
set(ROTORFLUG_ICON_TOOL "" CACHE FILEPATH "rotorflug-icon of a native build")
foreach(tool ROTORFLUG_ART_TABLE ROTORFLUG_LEVEL_TOOL ROTORFLUG_ICON_TOOL)
  if(NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "The web build needs -D${tool}=<native tool> (scripts/web.sh passes it)")
  endif()
endforeach()
add_executable(rotorflug-art-table IMPORTED)
set_target_properties(rotorflug-art-table PROPERTIES IMPORTED_LOCATION ${ROTORFLUG_ART_TABLE})
add_executable(rotorflug-level IMPORTED)
set_target_properties(rotorflug-level PROPERTIES IMPORTED_LOCATION ${ROTORFLUG_LEVEL_TOOL})
add_executable(rotorflug-icon IMPORTED)
set_target_properties(rotorflug-icon PROPERTIES IMPORTED_LOCATION ${ROTORFLUG_ICON_TOOL})

# Two pieces of C++20's library that this Emscripten release's libc++ lacks.
include_directories(BEFORE SYSTEM ${CMAKE_CURRENT_LIST_DIR}/compat)

# The program ends by throwing (ProgramEnd), so every object needs exceptions.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

set(ROTORFLUG_RUNTIME_DIR ${CMAKE_BINARY_DIR})
add_subdirectory(src)
add_subdirectory(levels)
