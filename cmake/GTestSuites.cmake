# qor_gtest_suites(TARGET LABELS labels... TIMEOUT seconds [ONE_BY_ONE suites...]
#                  [COSTS entry=seconds...])
#
# Registers a GoogleTest program with ctest as one entry per test suite ("Suite.*", a
# table's "Prefix/Suite.*"), run as the program with --gtest_filter=Suite.*, instead of
# one process per test: each process start of a program linked with Qt costs more than
# most of its tests. The suites named in ONE_BY_ONE (slow tests that would keep one core
# busy while the other idles) get an entry per test ("Suite.Test") instead; a disabled
# test gets its own entry, shown as disabled. COSTS gives entries their ctest COST (the
# seconds they take), so that a tree that has no timings of its own yet starts the long
# ones first rather than ending on one of them alone.
#
# After each link the program lists its tests (--gtest_list_tests) into a file beside
# it (GTestSuitesList.cmake); ctest reads that list when it starts
# (GTestSuitesRegister.cmake), so a change of labels or of ONE_BY_ONE takes effect at
# the next configure, without a relink. Every entry runs in the directory of the
# test's CMakeLists.txt's build folder, as GoogleTest's own discovery does.
set(QOR_GTEST_SUITES_DIR ${CMAKE_CURRENT_LIST_DIR})

function(qor_gtest_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "LABELS;ONE_BY_ONE;COSTS")
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_tests.txt)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${target}>
            -D LIST_FILE=${list_file} -P ${QOR_GTEST_SUITES_DIR}/GTestSuitesList.cmake
    VERBATIM)
  file(GENERATE OUTPUT ${include_file} CONTENT
"include([==[${QOR_GTEST_SUITES_DIR}/GTestSuitesRegister.cmake]==])
qor_register_gtest_suites(TARGET [==[${target}]==]
  PROGRAM [==[$<TARGET_FILE:${target}>]==] LIST [==[${list_file}]==]
  DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==] TIMEOUT [==[${arg_TIMEOUT}]==]
  LABELS ${arg_LABELS} ONE_BY_ONE ${arg_ONE_BY_ONE} COSTS ${arg_COSTS})
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
