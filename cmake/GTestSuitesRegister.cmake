# Read by ctest (a TEST_INCLUDE_FILES script of GTestSuites.cmake): registers one
# program's suites from the list its build wrote. Runs in ctest's own interpreter, so it
# uses only the commands available there (add_test(NAME COMMAND...) is the configure
# form; here it is add_test(name command args...)).
#
# A GoogleTest program ends its output with the tests it skipped, listed; an entry is
# shown as skipped only when that list is the last thing it printed. ctest puts a
# matched skip above a failure, and a program in which one test skipped and a later one
# crashed, or whose leak check reported at exit, must fail.
set(qor_gtest_skipped
  "\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)+(\n  YOU HAVE [0-9]+ DISABLED TESTS?\n\n)?$")

# Keyword arguments (TARGET, PROGRAM, LIST, DIRECTORY, TIMEOUT, LABELS, ONE_BY_ONE, COSTS),
# so that an include file written by an older configure still reads.
function(qor_register_gtest_suites)
  cmake_parse_arguments(arg "" "TARGET;PROGRAM;LIST;DIRECTORY;TIMEOUT"
                        "LABELS;ONE_BY_ONE;COSTS" ${ARGN})
  set(target "${arg_TARGET}")
  set(program "${arg_PROGRAM}")
  set(list_file "${arg_LIST}")
  set(one_by_one "${arg_ONE_BY_ONE}")
  if(NOT EXISTS "${list_file}")
    # As GoogleTest's own discovery does: an entry that fails, naming the program.
    add_test("${target}_NOT_BUILT" "${target}_NOT_BUILT")
    return()
  endif()
  file(STRINGS "${list_file}" lines)
  set(suite "")
  set(suites "")
  foreach(line IN LISTS lines)
    # "Suite." or "Prefix/Suite.  # TypeParam = ...", then "  Test" or
    # "  Test/Row  # GetParam() = ...".
    string(REGEX REPLACE "  #.*$" "" line "${line}")
    if(line MATCHES "^([^ ]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(tests_${suite} "")
    elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
      list(APPEND "tests_${suite}" "${CMAKE_MATCH_1}")
    elseif(NOT line STREQUAL "" AND NOT line MATCHES "^Running main\\(\\)")
      message(FATAL_ERROR "${list_file}: not a line of --gtest_list_tests: ${line}")
    endif()
  endforeach()

  set(entries "")
  foreach(suite IN LISTS suites)
    set(enabled "")
    foreach(test IN LISTS "tests_${suite}")
      if(suite MATCHES "(^|/)DISABLED_" OR test MATCHES "^DISABLED_")
        # Its own entry, disabled: ctest names it among the tests that did not run.
        string(REGEX REPLACE "(^|/)DISABLED_" "\\1" shown_suite "${suite}")
        string(REGEX REPLACE "^DISABLED_" "" shown_test "${test}")
        set(name "${shown_suite}.${shown_test}")
        add_test("${name}" "${program}" "--gtest_filter=${suite}.${test}"
                 "--gtest_also_run_disabled_tests")
        set_tests_properties("${name}" PROPERTIES DISABLED TRUE)
        list(APPEND entries "${name}")
      else()
        list(APPEND enabled "${test}")
      endif()
    endforeach()
    if(enabled STREQUAL "")
      continue()
    endif()
    list(FIND one_by_one "${suite}" apart)
    if(apart GREATER -1 OR "$ENV{QOR_CTEST_EACH_TEST}" STREQUAL "1")
      foreach(test IN LISTS enabled)
        add_test("${suite}.${test}" "${program}" "--gtest_filter=${suite}.${test}")
        list(APPEND entries "${suite}.${test}")
      endforeach()
    else()
      # A suite of the same name in a program registered before is told apart by the
      # program's name.
      set(name "${suite}.*")
      get_property(taken GLOBAL PROPERTY qor_gtest_suite_entries)
      list(FIND taken "${name}" clash)
      if(clash GREATER -1)
        set(name "${target}.${suite}.*")
      endif()
      set_property(GLOBAL APPEND PROPERTY qor_gtest_suite_entries "${name}")
      add_test("${name}" "${program}" "--gtest_filter=${suite}.*")
      list(APPEND entries "${name}")
    endif()
  endforeach()
  foreach(entry IN LISTS entries)
    # Properties one entry at a time: a list of names would be split at any ';'.
    set_tests_properties("${entry}" PROPERTIES WORKING_DIRECTORY "${arg_DIRECTORY}"
                         TIMEOUT "${arg_TIMEOUT}" LABELS "${arg_LABELS}"
                         SKIP_REGULAR_EXPRESSION "${qor_gtest_skipped}")
  endforeach()
  foreach(cost IN LISTS arg_COSTS)
    if(cost MATCHES "^(.+)=([0-9.]+)$")
      list(FIND entries "${CMAKE_MATCH_1}" known)
      if(known GREATER -1)
        set_tests_properties("${CMAKE_MATCH_1}" PROPERTIES COST "${CMAKE_MATCH_2}")
      endif()
    endif()
  endforeach()
endfunction()
