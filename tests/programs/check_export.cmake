# Runs `qel --export` as a user would: the sample drawing in both forms
# (the SVG must be docs/sample.svg, which the README shows), and a fault,
# which ends with 2 and one line on standard error.
execute_process(COMMAND ${QEL} --export svg ${SOURCE}/data/demo.txt
                OUTPUT_VARIABLE svg ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${SOURCE}/docs/sample.svg expected)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "" OR NOT svg STREQUAL expected)
  message(FATAL_ERROR "qel --export svg ended with ${rc} (${err}); docs/sample.svg differs:\n${svg}")
endif()

execute_process(COMMAND ${QEL} --export utf8 ${SOURCE}/data/demo.txt
                OUTPUT_VARIABLE text RESULT_VARIABLE rc)
string(FIND "${text}" "║                      A little drawing for QEL                        ║\n" at)
string(FIND "${text}" "\r" cr)
if(NOT rc EQUAL 0 OR at EQUAL -1 OR NOT cr EQUAL -1)
  message(FATAL_ERROR "qel --export utf8 ended with ${rc} and printed:\n${text}")
endif()

execute_process(COMMAND ${QEL} --export svg ${SOURCE}/no-such-drawing.txt
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(REGEX MATCHALL "\n" line_ends "${err}")
list(LENGTH line_ends lines)
if(NOT rc EQUAL 2 OR NOT out STREQUAL "" OR NOT lines EQUAL 1 OR NOT err MATCHES "^qel: --export: no file")
  message(FATAL_ERROR "qel --export on a missing file ended with ${rc}: ${err}")
endif()
