# Run by CTest when it reads the tests of a build tree: registers the GoogleTest suites of one test
# program as CTest tests of whole suites (their --gtest_filter selects them), instead of one test
# per test. Each program start costs the sanitizer trees about a quarter of a second of processor
# time before the first test runs, which made process starts most of their suite's time. Small
# suites next to each other share a test until it holds TAL_SUITE_GROUP tests; a suite that large
# has a test of its own.
#
# Expects TAL_SUITE_PROGRAM, TAL_SUITE_DIRECTORY, TAL_SUITE_ENVIRONMENT, TAL_SUITE_TIMEOUT,
# TAL_SUITE_GROUP and TAL_SUITE_COST_SCALE (a group's cost is its test count times this).

execute_process(COMMAND "${TAL_SUITE_PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${TAL_SUITE_DIRECTORY}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
get_filename_component(program_name "${TAL_SUITE_PROGRAM}" NAME)
if(NOT result EQUAL 0)
  # A program that cannot list its tests fails as a test of its own, with its output.
  add_test("${program_name}.listing" "${TAL_SUITE_PROGRAM}" --gtest_list_tests)
  return()
endif()

# Suite lines start at the line's first column ("Suite." or "Prefix/Suite.  # TypeParam = ...");
# the tests below them are indented. Other lines (gtest_main's greeting) are neither. Parameter descriptions may hold list separators and brackets.
string(REGEX REPLACE "[][;]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+\\.)( |$)")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
  elseif(line MATCHES "^  " AND suite)
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()
# A group's test is named by its filter ("A.*" or "A.*:B.*"), which is also how to run it alone.
function(tal_add_suite_group filter count)
  add_test("${filter}" "${TAL_SUITE_PROGRAM}" "--gtest_filter=${filter}")
  math(EXPR cost "${count} * ${TAL_SUITE_COST_SCALE}")
  # The cost orders a fresh tree's first run (later runs use the times CTest measured): the groups
  # with most tests start first.
  set_tests_properties("${filter}" PROPERTIES
    WORKING_DIRECTORY "${TAL_SUITE_DIRECTORY}"
    ENVIRONMENT "${TAL_SUITE_ENVIRONMENT}"
    TIMEOUT "${TAL_SUITE_TIMEOUT}"
    COST "${cost}")
endfunction()
set(filter)
set(count 0)
foreach(suite IN LISTS suites)
  if(filter)
    string(APPEND filter ":")
  endif()
  string(APPEND filter "${suite}*")
  math(EXPR count "${count} + ${count_${suite}}")
  if(count GREATER_EQUAL TAL_SUITE_GROUP)
    tal_add_suite_group("${filter}" ${count})
    set(filter)
    set(count 0)
  endif()
endforeach()
if(filter)
  tal_add_suite_group("${filter}" ${count})
endif()
