# Runs `qel ?` and compares its output byte for byte with the expected text.
execute_process(COMMAND ${QEL} "?" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "qel ? ended with ${rc}")
endif()
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "qel ? printed:\n${out}\nexpected:\n${expected}")
endif()
