# Fails when PROGRAM's dynamic section needs a library whose name matches
# UNNEEDED (a regular expression), as readelf (READELF) tells it.
execute_process(COMMAND ${READELF} -d ${PROGRAM}
  OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} -d ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed "${dynamic}")
if(NOT needed)
  message(FATAL_ERROR "${PROGRAM} needs no library: not the dynamic section readelf gives")
endif()
foreach(entry IN LISTS needed)
  if(entry MATCHES "\\[(${UNNEEDED})[^]]*\\]")
    message(FATAL_ERROR "${PROGRAM} needs ${CMAKE_MATCH_1}, which it opens only for a picture of its format: ${entry}")
  endif()
endforeach()
message(STATUS "${PROGRAM} needs: ${needed}")
