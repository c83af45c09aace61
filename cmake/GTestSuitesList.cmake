# Run after each link of a GoogleTest program (cmake -P, from GTestSuites.cmake): writes
# the program's --gtest_list_tests to LIST_FILE, which ctest reads to register its
# suites. A program that cannot list its tests fails the build, with its output.
#
#   cmake -D TEST_EXECUTABLE=PROGRAM -D LIST_FILE=FILE -P GTestSuitesList.cmake
execute_process(COMMAND ${TEST_EXECUTABLE} --gtest_list_tests
                OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE status
                TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${status}):\n"
                      "${listed}${errors}")
endif()
# Written whole or not at all: ctest never reads half a list.
file(WRITE ${LIST_FILE}.part "${listed}")
file(RENAME ${LIST_FILE}.part ${LIST_FILE})
