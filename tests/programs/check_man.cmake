# Formats PAGE with groff's man macros; any warning fails.
execute_process(COMMAND ${GROFF} -man -ww -z ${PAGE} ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "${PAGE}: ${err}")
endif()
