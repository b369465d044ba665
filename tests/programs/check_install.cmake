# Installs the build to a fresh prefix, checks that the help lies beside the
# programs, and runs the browsing and help test on the installed QEL.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install ended with ${rc}")
endif()
foreach(f bin/qel bin/QEL.HLP share/qel/sample.fsp)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "${f} was not installed")
  endif()
endforeach()
set(ENV{QEL_TEST_BIN_DIR} ${PREFIX}/bin)
execute_process(COMMAND ${TESTS} --gtest_filter=*FindsItsHelpFromAnyFolder*
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE ${PREFIX})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed QEL failed:\n${out}")
endif()
