# Runs PROGRAM --help and --version: the usage must match EXPECTED byte for
# byte, the version line must name the program, and both must end with 0.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME} --help ended with ${rc}")
endif()
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "${NAME} --help printed:\n${out}\nexpected:\n${expected}")
endif()

execute_process(COMMAND ${PROGRAM} --version OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME} --version ended with ${rc}")
endif()
if(NOT out MATCHES "^${NAME} \\(QEL suite\\) [0-9]+\\.[0-9]+\r?\n$")
  message(FATAL_ERROR "${NAME} --version printed: ${out}")
endif()
