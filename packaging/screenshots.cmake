# Pictures for the AppStream metainfo, taken from the game itself: the title,
# and the autopilot flying level 1. Headless on virtual time, so they are the
# same on every build; enlarged 5 x 6 to the 4:3 of the monitor, the game's
# own 320 x 200 kept beside them as NAME.320.png.
#   cmake -DGAME=PROGRAM -DSCALE=SCALER -DOUT=DIR -P screenshots.cmake
set(shots title flight)
file(MAKE_DIRECTORY ${OUT})
execute_process(
  COMMAND ${GAME} --headless --autopilot --screenshot 2000:${OUT}/title.320.png
          --screenshot 30000:${OUT}/flight.320.png --max-time 31
  RESULT_VARIABLE code
  ERROR_VARIABLE err)
# 124: stopped at the time limit, after the last picture.
if(NOT code EQUAL 124 OR NOT EXISTS ${OUT}/title.320.png OR NOT EXISTS ${OUT}/flight.320.png)
  message(FATAL_ERROR "screenshots: ${GAME} ended with ${code}: ${err}")
endif()
foreach(shot ${shots})
  execute_process(COMMAND ${SCALE} ${OUT}/${shot}.320.png ${OUT}/${shot}.png 5 6
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
