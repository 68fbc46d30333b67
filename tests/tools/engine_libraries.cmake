# Fails when the engine's command-line program needs a shared library of the updater (download,
# signature check), which the program never calls: every one of them, and every library they pull
# in, would be mapped by the dynamic loader at each start of every analysis.
# Usage: cmake -D READELF=<readelf> -D PROGRAM=<tolvaric-engine> -P engine_libraries.cmake
execute_process(COMMAND ${READELF} --dynamic ${PROGRAM}
  OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} --dynamic ${PROGRAM} failed (${status})")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
# The libraries it does use must be found, or a change of the tool's output would pass unnoticed.
foreach(used libxml2 libstdc)
  string(FIND "${needed}" "[${used}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no ${used} among the needed libraries of ${PROGRAM}: ${needed}")
  endif()
endforeach()
foreach(unused libcurl libsodium libssl libgnutls)
  string(FIND "${needed}" "[${unused}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} needs ${unused}: ${needed}")
  endif()
endforeach()
