# Pictures for the AppStream metainfo, taken from the game itself: the title,
# and the autopilot flying level 1. Headless on virtual time, so they are the
# same on every build.
#   cmake -DGAME=PROGRAM -DOUT=DIR -P screenshots.cmake
file(MAKE_DIRECTORY ${OUT})
execute_process(
  COMMAND ${GAME} --headless --autopilot --screenshot 2000:${OUT}/title.png
          --screenshot 30000:${OUT}/flight.png --max-time 31
  RESULT_VARIABLE code
  ERROR_VARIABLE err)
# 124: stopped at the time limit, after the last picture.
if(NOT code EQUAL 124 OR NOT EXISTS ${OUT}/title.png OR NOT EXISTS ${OUT}/flight.png)
  message(FATAL_ERROR "screenshots: ${GAME} ended with ${code}: ${err}")
endif()
