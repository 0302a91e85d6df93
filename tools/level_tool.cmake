# rotorflug-level: builds, shows and checks level files; `check` plays the
# level with the autopilot in the real game.
add_executable(rotorflug-level ${CMAKE_CURRENT_LIST_DIR}/level_tool.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/level_tool_main.cpp)
target_link_libraries(rotorflug-level PRIVATE rf_autopilot)
target_include_directories(rotorflug-level PRIVATE ${ROTORFLUG_SOURCE_DIR})
target_compile_definitions(rotorflug-level PRIVATE ROTORFLUG_VERSION="${PROJECT_VERSION}")
