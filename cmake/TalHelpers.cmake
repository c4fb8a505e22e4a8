# Helpers the area lists use, so that each area adds to the shared targets without editing them.

set(TAL_WARNINGS -Wall -Wextra)
if(TAL_WERROR)
  list(APPEND TAL_WARNINGS -Werror)
endif()

# The build steps that run the tool (packing, compiling descriptions, capturing presets) give it a
# home folder of its own below the build tree: the tool starts the product, which keeps its
# settings in the user's configuration folder, and a build must not touch the user's.
# A sanitizer tree can run another tree's tool instead (TAL_BUILD_TOOL, the release tree's when the
# test command builds them): what the steps make does not depend on how the tool was built, and a
# sanitized tool takes several times as long to make it.
set(TAL_BUILD_TOOL "" CACHE FILEPATH "A delmaro-tool built elsewhere that the build steps run (empty: this tree's own)")
# A tree whose tests never start the tool (the ThreadSanitizer tree's selection) need not build its
# own: TAL_TOOL_FOR_TESTS=OFF leaves delmaro-tool out of the default build; the build steps then run
# TAL_BUILD_TOOL.
option(TAL_TOOL_FOR_TESTS "Build this tree's delmaro-tool for the tests that start it" ON)
if(NOT TAL_TOOL_FOR_TESTS AND NOT TAL_BUILD_TOOL)
  message(FATAL_ERROR "TAL_TOOL_FOR_TESTS=OFF needs TAL_BUILD_TOOL for the build steps")
endif()
set(TAL_TOOL_HOME ${CMAKE_BINARY_DIR}/tool-home)
if(TAL_BUILD_TOOL)
  set(TAL_TOOL_DEPENDS ${TAL_BUILD_TOOL})
  set(tal_tool_program ${TAL_BUILD_TOOL})
else()
  set(TAL_TOOL_DEPENDS delmaro-tool)
  set(tal_tool_program $<TARGET_FILE:delmaro-tool>)
endif()
set(TAL_TOOL_RUN ${CMAKE_COMMAND} -E env HOME=${TAL_TOOL_HOME} XDG_CONFIG_HOME=${TAL_TOOL_HOME}/.config
    ${tal_tool_program})

# Application data the tests write goes below the build tree, never into the user's own
# configuration folder. Every test program also moves it to a scratch folder of its own when it
# starts, and fails when the folder it was given changed (tests/support/ScratchSettings.cpp), so
# that a program run by hand keeps the user's settings as they were too.
set(TAL_TEST_ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config")
set(TAL_TEST_SUPPORT_SOURCES ${CMAKE_SOURCE_DIR}/tests/support/ScratchSettings.cpp)

# tal_sources(files...): adds framework sources to the static library.
function(tal_sources)
  target_sources(tal PRIVATE ${ARGN})
endfunction()

# A tree that runs only some tests (scripts/build gives the ThreadSanitizer tree the expression of
# scripts/tsan-tests) builds only the test files with a test whose "Suite.Name" matches this
# regular expression (as CTest's -R matches the test's name), and the helper files that hold no test.
set(TAL_TEST_FILTER "" CACHE STRING "Build only the test files with a test Suite.Name matching this expression")

# The sanitizer tree registers one CTest test per suite of each test program, small suites next to
# each other in one (see cmake/TalSuiteTests.cmake), rather than one per test: its program starts
# are costly.
option(TAL_TESTS_BY_SUITE "Register one CTest test per GoogleTest suite" OFF)

# Test code is compiled without optimisation and with line tables only: it is most of the build,
# and its speed does not matter, while the framework it tests keeps the build type's flags.
set(TAL_TEST_COMPILE_OPTIONS -O0 -g1 CACHE STRING "Compile options of the test executables")

# Test files are compiled in unity batches of this many files (0: one batch per executable): most of
# a test file's compile time goes to what every file shares (the test framework's templates and
# the framework's headers), so a batch of eight compiles about three times faster than its files
# one by one, and a batch of sixteen a fifth faster again. Helpers local to a test file therefore
# need names of their own within the executable.
set(TAL_TEST_UNITY_BATCH 16 CACHE STRING "Test files per unity batch")

# The headers every test file uses, precompiled once per tree (tal_test_pch below).
set(TAL_TEST_PRECOMPILED_HEADERS
  <gtest/gtest.h> <gmock/gmock.h>
  <algorithm> <atomic> <cmath> <cstdint> <cstring> <functional> <memory> <mutex> <string> <thread> <vector>)

# The compile options of every test file. All take -pthread (which defines _REENTRANT), as those
# that use GLib's headers must, so that one precompiled header serves them all.
set(TAL_TEST_FILE_OPTIONS ${TAL_WARNINGS} ${TAL_TEST_COMPILE_OPTIONS} -pthread)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports out-of-bounds copies in std::string concatenations that depend on the length
  # of the checkout's path (a known false positive); the tests also run under AddressSanitizer.
  # A fixture in a file's anonymous namespace is reported when a unity batch includes the file.
  list(APPEND TAL_TEST_FILE_OPTIONS -Wno-error=array-bounds -Wno-subobject-linkage)
endif()

# The test programs share one precompiled header, made by this target with the options every test
# file has: the programs differ only in definitions of their own (paths of fixtures and build
# outputs), which the precompiled headers do not use, so a header per program would be the same
# work done once per program.
function(tal_test_precompiled_header)
  if(TARGET tal_test_pch)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/generated/tal_test_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Compiles the test programs' shared precompiled header.\n")
  add_library(tal_test_pch OBJECT ${source})
  target_include_directories(tal_test_pch PRIVATE tests)
  target_compile_options(tal_test_pch PRIVATE ${TAL_TEST_FILE_OPTIONS})
  target_link_libraries(tal_test_pch PRIVATE tal::tal GTest::gtest GTest::gmock)
  target_precompile_headers(tal_test_pch PRIVATE ${TAL_TEST_PRECOMPILED_HEADERS})
endfunction()

# tal_tests(area files...): adds test sources to the area's GoogleTest executable tal_<area>_tests,
# creating and registering it with CTest on first use.
function(tal_tests area)
  if(NOT TAL_BUILD_TESTS)
    return()
  endif()
  set(files)
  foreach(file IN LISTS ARGN)
    if(TAL_TEST_FILTER)
      file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${file} text)
      string(REGEX MATCHALL "TEST(_F|_P)?\\([ \t\r\n]*[A-Za-z0-9_]+[ \t\r\n]*,[ \t\r\n]*[A-Za-z0-9_]+" names "${text}")
      if(names)
        set(selected OFF)
        foreach(name IN LISTS names)
          string(REGEX REPLACE "^TEST(_F|_P)?\\([ \t\r\n]*([A-Za-z0-9_]+)[ \t\r\n]*,[ \t\r\n]*" "\\2." name "${name}")
          if(name MATCHES "${TAL_TEST_FILTER}")
            set(selected ON)
            break()
          endif()
        endforeach()
        if(NOT selected)
          continue()
        endif()
      endif()
    endif()
    list(APPEND files ${file})
  endforeach()
  if(NOT files)
    return()
  endif()
  set(target tal_${area}_tests)
  if(NOT TARGET ${target})
    add_executable(${target})
    target_include_directories(${target} PRIVATE tests)
    target_compile_options(${target} PRIVATE ${TAL_TEST_FILE_OPTIONS})
    target_link_libraries(${target} PRIVATE tal::tal GTest::gtest GTest::gmock GTest::gtest_main)
    target_sources(${target} PRIVATE ${TAL_TEST_SUPPORT_SOURCES})
    tal_test_precompiled_header()
    target_precompile_headers(${target} REUSE_FROM tal_test_pch)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TAL_TEST_UNITY_BATCH})
    if(TAL_TESTS_BY_SUITE)
      # The tools' suites start the product's programs and windows and take seconds a test: each is
      # a test of its own and starts first (its cost is scaled up), so that a run does not end
      # waiting for one of them.
      if(area STREQUAL "tools")
        set(group 1)
        set(cost_scale 1000)
      else()
        set(group 20)
        set(cost_scale 1)
      endif()
      set(suites ${CMAKE_BINARY_DIR}/${target}_suites.cmake)
      file(GENERATE OUTPUT ${suites} CONTENT
"set(TAL_SUITE_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(TAL_SUITE_DIRECTORY [==[${CMAKE_BINARY_DIR}]==])
set(TAL_SUITE_ENVIRONMENT [==[${TAL_TEST_ENVIRONMENT}]==])
set(TAL_SUITE_TIMEOUT 1800)
set(TAL_SUITE_GROUP ${group})
set(TAL_SUITE_COST_SCALE ${cost_scale})
include([==[${CMAKE_SOURCE_DIR}/cmake/TalSuiteTests.cmake]==])
")
      set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${suites})
    else()
      # Registered one by one, the tools' tests start first.
      set(first)
      if(area STREQUAL "tools")
        set(first COST 1000)
      endif()
      gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 600 ENVIRONMENT "${TAL_TEST_ENVIRONMENT}" ${first})
    endif()
  endif()
  target_sources(${target} PRIVATE ${files})
endfunction()

# tal_benchmark(name files...): one Google Benchmark program; never registered as a test.
function(tal_benchmark name)
  if(NOT TAL_BUILD_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE ${TAL_WARNINGS})
  target_include_directories(${name} PRIVATE bench)
  target_link_libraries(${name} PRIVATE tal::tal benchmark::benchmark benchmark::benchmark_main)
endfunction()
