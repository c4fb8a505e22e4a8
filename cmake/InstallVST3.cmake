# Copies a built VST 3 bundle into the user's VST 3 folder (~/.vst3), replacing an older copy. The
# installed module carries no debug information: it goes into a separate file in the build folder
# (DEBUG_DIR), which the module names (.gnu_debuglink) and which a ".debug" folder beside the
# installed module links to, where gdb looks for it.
# Usage: cmake -DBUNDLE=/path/Delmaro.vst3 -DOBJCOPY=objcopy -DDEBUG_DIR=/path -P cmake/InstallVST3.cmake
if(NOT BUNDLE OR NOT IS_DIRECTORY "${BUNDLE}")
  message(FATAL_ERROR "InstallVST3: no bundle at '${BUNDLE}'")
endif()
if(NOT DEFINED ENV{HOME} OR "$ENV{HOME}" STREQUAL "")
  message(FATAL_ERROR "InstallVST3: HOME is not set")
endif()
if(NOT OBJCOPY OR NOT DEBUG_DIR)
  message(FATAL_ERROR "InstallVST3: OBJCOPY and DEBUG_DIR are needed")
endif()
get_filename_component(name "${BUNDLE}" NAME)
set(target "$ENV{HOME}/.vst3/${name}")
file(REMOVE_RECURSE "${target}")
file(MAKE_DIRECTORY "$ENV{HOME}/.vst3")
file(COPY "${BUNDLE}" DESTINATION "$ENV{HOME}/.vst3")

file(GLOB modules RELATIVE "${BUNDLE}" "${BUNDLE}/Contents/*/*.so")
foreach(module IN LISTS modules)
  get_filename_component(file "${module}" NAME)
  get_filename_component(folder "${target}/${module}" DIRECTORY)
  set(debug "${DEBUG_DIR}/${file}.debug")
  execute_process(COMMAND "${OBJCOPY}" --only-keep-debug "${BUNDLE}/${module}" "${debug}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "InstallVST3: could not copy the debug information of ${module}")
  endif()
  # The link is made in the build folder, where the debug file's name is the one gdb looks for.
  execute_process(COMMAND "${OBJCOPY}" --strip-debug "--add-gnu-debuglink=${file}.debug"
                          "${BUNDLE}/${module}" "${target}/${module}"
                  WORKING_DIRECTORY "${DEBUG_DIR}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "InstallVST3: could not strip ${target}/${module}")
  endif()
  file(MAKE_DIRECTORY "${folder}/.debug")
  file(CREATE_LINK "${debug}" "${folder}/.debug/${file}.debug" SYMBOLIC)
  file(SIZE "${target}/${module}" size)
  message(STATUS "Installed ${target}/${module} (${size} bytes; debug information in ${debug})")
endforeach()
message(STATUS "Installed ${target}")
