# The scripts' own tests: scripts/setup run against stand-ins for apt-get and the system's queries,
# so that no test installs anything.
tal_tests(scripts tests/scripts/SetupScriptTest.cpp)
if(TARGET tal_scripts_tests)
  target_compile_definitions(tal_scripts_tests PRIVATE TAL_SETUP_SCRIPT="${CMAKE_SOURCE_DIR}/scripts/setup")
endif()
