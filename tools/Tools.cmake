# The developer tool; each subcommand is one file.
add_executable(delmaro-tool
  tools/DelmaroTool.cpp
  tools/SelfcheckCommand.cpp
  tools/CompileCommand.cpp
  tools/DescriptionCompiler.cpp
  tools/DescriptionDump.cpp
  tools/DumpCommand.cpp
  tools/EventScript.cpp
  tools/PackCommand.cpp
  tools/ShowRecordCommand.cpp
  tools/RecordPrinter.cpp
  tools/HostCommand.cpp
  tools/COutputFile.cpp
  tools/ToolErrorText.cpp
  tools/HostEditorCommand.cpp
  tools/CPollRunLoop.cpp
  tools/BankCommand.cpp
  tools/AssetCommands.cpp
  tools/FontPacker.cpp
  tools/ImageSetPacker.cpp
  tools/PaletteCommands.cpp
  tools/PaletteSheet.cpp
  tools/ProductResources.cpp
  tools/ShotCommand.cpp
  tools/ViewSheet.cpp
  tools/ViewSheetRender.cpp
)
target_include_directories(delmaro-tool PRIVATE tools)
if(NOT TAL_TOOL_FOR_TESTS)
  set_target_properties(delmaro-tool PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
target_compile_options(delmaro-tool PRIVATE ${TAL_WARNINGS})
target_link_libraries(delmaro-tool PRIVATE tal::tal)
# "host editor --events" plays its scripts as real input through XTEST.
if(NOT TARGET X11::Xtst)
  message(FATAL_ERROR "libxtst-dev is needed (scripts/setup installs it)")
endif()
target_link_libraries(delmaro-tool PRIVATE X11::Xtst)
set_target_properties(delmaro-tool PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# The tool builds in two unity batches, the standard headers most of its files use parsed once:
# the files that speak VST 3 (which names its own CString) and the rest, which use the framework's.
# One by one they took over twice the processor time.
set(tal_tool_vst3_files tools/HostCommand.cpp tools/HostEditorCommand.cpp tools/CPollRunLoop.cpp)
get_target_property(tal_tool_files delmaro-tool SOURCES)
set_source_files_properties(${tal_tool_files} TARGET_DIRECTORY delmaro-tool PROPERTIES UNITY_GROUP framework)
set_source_files_properties(${tal_tool_vst3_files} TARGET_DIRECTORY delmaro-tool PROPERTIES UNITY_GROUP vst3)
set_target_properties(delmaro-tool PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
target_precompile_headers(delmaro-tool PRIVATE
  <algorithm> <cmath> <cstdio> <cstdlib> <cstring> <filesystem> <functional> <map> <memory> <mutex> <sstream>
  <string> <vector>)
find_package(pugixml REQUIRED)
target_link_libraries(delmaro-tool PRIVATE pugixml::pugixml)
# The palette sheet: PNG output, and the product's compiled editor description and default palette
# item as its defaults.
find_package(PNG REQUIRED)
target_link_libraries(delmaro-tool PRIVATE PNG::PNG)
target_compile_definitions(delmaro-tool PRIVATE
  TAL_DEFAULT_UI_DESCRIPTION="${TAL_COMPILED_DIR}/UserInterface.xml"
  TAL_DEFAULT_PALETTE_ITEM="${TAL_COMPILED_DIR}/uicolor-palette.adat")
# The shot and the palette sheet load the product's resources from their files
# ("name|path|name|path...", tools/ProductResources.h): the tool packs some of them itself, so it
# cannot embed them.
target_compile_definitions(delmaro-tool PRIVATE TAL_PRODUCT_RESOURCE_FILES="${TAL_PRODUCT_RESOURCE_FILES}")

# The asset packers: FreeType rasterises the fonts, librsvg renders the image-set art (build time
# only; the plug-in links neither). Specimen sheets and PNG files are shared with the tests.
# librsvg is loaded when the first art is drawn (tools/ImageSetPacker.cpp): the programs take only
# its headers.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TAL_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(TAL_RSVG REQUIRED librsvg-2.0)
add_library(tal_rsvg_headers INTERFACE)
target_include_directories(tal_rsvg_headers SYSTEM INTERFACE ${TAL_RSVG_INCLUDE_DIRS})
target_link_libraries(tal_rsvg_headers INTERFACE ${CMAKE_DL_LIBS})
add_library(delmaro_assets STATIC tools/PngFile.cpp tools/SpecimenSheet.cpp)
target_include_directories(delmaro_assets PUBLIC tools)
target_compile_options(delmaro_assets PRIVATE ${TAL_WARNINGS})
target_link_libraries(delmaro_assets PUBLIC tal::tal PNG::PNG)
target_link_libraries(delmaro-tool PRIVATE delmaro_assets PkgConfig::TAL_FREETYPE tal_rsvg_headers)
tal_tests(tools tests/tools/AssetPackerTest.cpp tests/tools/COutputFileTest.cpp tools/FontPacker.cpp
          tools/ImageSetPacker.cpp tools/COutputFile.cpp)
if(TARGET tal_tools_tests)
  target_link_libraries(tal_tools_tests PRIVATE delmaro_assets PkgConfig::TAL_FREETYPE tal_rsvg_headers)
endif()

# The VST 3 host code: the "host" subcommand and the test harness of everything behind the VST 3
# interface. It reaches a plug-in only through its bundle's GetPluginFactory.
add_library(delmaro_host STATIC
  tools/CHostModule.cpp
  tools/CHostParameterChanges.cpp
  tools/CHostComponentHandler.cpp
  tools/CHostPlugin.cpp
  tools/HostBandLevel.cpp
)
target_include_directories(delmaro_host PUBLIC tools)
target_compile_options(delmaro_host PRIVATE ${TAL_WARNINGS})
target_link_libraries(delmaro_host PUBLIC vst3sdk ${CMAKE_DL_LIBS})
target_link_libraries(delmaro-tool PRIVATE delmaro_host)

# Tests through the bundle, with the host code as the harness.
tal_tests(tools
  tests/tools/VST3BundleTest.cpp
  tools/CPollRunLoop.cpp
  tests/tools/VST3InstanceTest.cpp
  tests/tools/VST3NonFiniteInputTest.cpp
  tests/tools/VST3FactoryPresetTest.cpp
  tests/tools/CHostParameterChangesTest.cpp
  tests/tools/HostProcessTest.cpp
  tests/tools/ToolOutputsTest.cpp
  tests/tools/HostSettingsTest.cpp
  tests/tools/HostEditorTest.cpp
  tests/tools/ShotCommandTest.cpp
  tests/tools/ShotPopupTest.cpp
  tests/tools/ProductWindowShotTest.cpp
  tests/tools/GroupSelectorShotTest.cpp
  tests/tools/PresetWindowsShotTest.cpp
  tests/tools/ErrorWindowShotTest.cpp
  tests/tools/HistoryPopupShotTest.cpp
  tests/tools/ABCompareShotTest.cpp
  tests/tools/SettingsPopupShotTest.cpp
  tests/tools/StatusLineShotTest.cpp
  tests/tools/ColorEditorShotTest.cpp
  tests/tools/ProductSpectrumShotTest.cpp
  tests/tools/SpectrumSettingsShotTest.cpp
  tests/tools/CurveEditorShotTest.cpp
  tests/tools/HoverBlockShotTest.cpp
  tests/tools/WindowResizeShotTest.cpp
  tests/tools/RulerReadoutShotTest.cpp
  tests/tools/KnobMultiChangeShotTest.cpp
)
if(TARGET tal_tools_tests)
  target_link_libraries(tal_tools_tests PRIVATE delmaro_host)
  tal_reference_images(tal_tools_tests)
  add_dependencies(tal_tools_tests Delmaro)
  if(TAL_TOOL_FOR_TESTS)
    add_dependencies(tal_tools_tests delmaro-tool)
  endif()
  target_compile_definitions(tal_tools_tests PRIVATE TAL_PLUGIN_MODULE="$<TARGET_FILE:Delmaro>"
                             TAL_TOOL_PATH="$<TARGET_FILE:delmaro-tool>"
                             TAL_SHOT_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
endif()

# The real-time check replaces malloc and the waiting calls in its own test program; sanitizers
# bring their own allocators and interceptors.
# The live spectrum's check opens the editor as a host does: in an X11 window on the test's own Xvfb,
# its timers on the tools' poll run loop.
if(TAL_BUILD_TESTS AND NOT TAL_SANITIZE)
  add_executable(tal_realtime_tests tests/tools/VST3RealtimeTest.cpp tests/tools/VST3RealtimeWaitTest.cpp
                 tests/tools/VST3StackedCopiesTest.cpp
                 tests/tools/RealtimeProbe.cpp tools/CPollRunLoop.cpp Sources/Platform/CMonotonicClock.cpp
                 Sources/Platform/CSpinLock.cpp
                 ${TAL_TEST_SUPPORT_SOURCES})
  # The counting replacements of malloc and the waiting calls are exported, so that the plug-in
  # module, loaded at run time, resolves them here.
  set_target_properties(tal_realtime_tests PROPERTIES ENABLE_EXPORTS ON)
  target_include_directories(tal_realtime_tests PRIVATE tests Sources)
  target_compile_options(tal_realtime_tests PRIVATE ${TAL_WARNINGS})
  target_link_libraries(tal_realtime_tests PRIVATE delmaro_host X11::X11 X11::Xtst ZLIB::ZLIB GTest::gtest
                        GTest::gtest_main)
  add_dependencies(tal_realtime_tests Delmaro)
  target_compile_definitions(tal_realtime_tests PRIVATE TAL_PLUGIN_MODULE="$<TARGET_FILE:Delmaro>")
  # Each test runs the instance for seconds: they start first, as the tools' tests do.
  gtest_discover_tests(tal_realtime_tests DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${TAL_TEST_ENVIRONMENT}" COST 1000)
endif()

# Export slots under the real-time check: the product's description leaves them off, so this program
# makes its instances in the process from that description with an export slot parameter added and
# named by the visualisation collector (the text replaced below must stay in Gfx/SharedData.xml).
if(TAL_BUILD_TESTS AND NOT TAL_SANITIZE)
  file(READ ${CMAKE_SOURCE_DIR}/Gfx/SharedData.xml shared_data)
  foreach(pair IN ITEMS
      "<audio:viz-collector _name=\"viz-collector\" env=\"^audio-env\"|<audio:viz-collector _name=\"viz-collector\" export-slot-param=\"plugin.modMain.export-slot\" env=\"^audio-env\""
      "<audio:param _name=\"instance-name\"|<audio:param _name=\"export-slot\" element-size=\"1\" converter=\"shared::audio.paramcvt.real\" min-values=\"0\" max-values=\"48\" def-values=\"0\"/><audio:param _name=\"instance-name\"")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    string(FIND "${shared_data}" "${from}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "Gfx/SharedData.xml no longer holds: ${from}")
    endif()
    string(REPLACE "${from}" "${to}" shared_data "${shared_data}")
  endforeach()
  set(export_xml ${CMAKE_BINARY_DIR}/descriptions/export-slots-shared-data.xml)
  set(old_export_xml "")
  if(EXISTS ${export_xml})
    file(READ ${export_xml} old_export_xml)
  endif()
  if(NOT old_export_xml STREQUAL shared_data)
    file(WRITE ${export_xml} "${shared_data}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Gfx/SharedData.xml)
  tal_compile_description(${export_xml} ${TAL_COMPILED_DIR}/test-export-slots-shared-data.xml)
  add_executable(tal_realtime_export_tests tests/tools/VST3RealtimeExportTest.cpp tests/tools/RealtimeProbe.cpp
                 ${TAL_TEST_SUPPORT_SOURCES})
  target_include_directories(tal_realtime_export_tests PRIVATE tests)
  target_compile_options(tal_realtime_export_tests PRIVATE ${TAL_WARNINGS})
  target_link_libraries(tal_realtime_export_tests PRIVATE tal::tal delmaro_host GTest::gtest GTest::gtest_main)
  list(SUBLIST TAL_PRODUCT_RESOURCES 2 -1 other_resources)
  tal_embed_resources(tal_realtime_export_tests SYMBOL exportSlotsTestResources RESOURCES
    "SharedData.xml" ${TAL_COMPILED_DIR}/test-export-slots-shared-data.xml ${other_resources})
  gtest_discover_tests(tal_realtime_export_tests DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${TAL_TEST_ENVIRONMENT}" COST 1000)
endif()

# The whole plug-in through its bundle against the LSP parametric equaliser through LADSPA
# (lsp-plugins-ladspa and ladspa-sdk: benchmark only, never linked into the plug-in).
if(TAL_BUILD_BENCHMARKS)
  tal_benchmark(tal_plugin_peer_bench bench/Audio/PluginPeerBench.cpp)
  # The plain reference loops start on 32-byte boundaries whatever else the file holds.
  set_source_files_properties(bench/Audio/PluginPeerBench.cpp PROPERTIES COMPILE_OPTIONS "-falign-loops=32")
  target_link_libraries(tal_plugin_peer_bench PRIVATE delmaro_host ${CMAKE_DL_LIBS})
  add_dependencies(tal_plugin_peer_bench Delmaro)
  target_compile_definitions(tal_plugin_peer_bench PRIVATE TAL_PLUGIN_MODULE="$<TARGET_FILE:Delmaro>")
endif()

# Resident memory per instance, through the bundle, against the LSP equaliser through LADSPA, and
# what an editor opened on a private Xvfb adds and leaves.
if(TAL_BUILD_BENCHMARKS)
  tal_benchmark(tal_plugin_memory_bench bench/Audio/PluginMemoryBench.cpp tools/CPollRunLoop.cpp)
  target_include_directories(tal_plugin_memory_bench PRIVATE tests tools)
  target_link_libraries(tal_plugin_memory_bench PRIVATE delmaro_host X11::X11 ${CMAKE_DL_LIBS})
  add_dependencies(tal_plugin_memory_bench Delmaro)
  target_compile_definitions(tal_plugin_memory_bench PRIVATE TAL_PLUGIN_MODULE="$<TARGET_FILE:Delmaro>")
endif()

# The editor through the bundle as a host opens it, on a private Xvfb served by the poll run loop:
# what the open editor costs a host in CPU time (real-time audio on its own thread), and how long
# opening it holds the host's main thread (its processor time in createView and attached, at a
# process's first open and at a reopen), and how long closing each of eight editors holds it.
if(TAL_BUILD_BENCHMARKS AND TAL_BUILD_TESTS)
  foreach(bench IN ITEMS editor_cpu:EditorCpuBench editor_open:EditorOpenBench editor_close:EditorCloseBench)
    string(REPLACE ":" ";" parts ${bench})
    list(GET parts 0 name)
    list(GET parts 1 file)
    tal_benchmark(tal_${name}_bench bench/UI/${file}.cpp tools/CPollRunLoop.cpp)
    target_include_directories(tal_${name}_bench PRIVATE tests tools)
    target_link_libraries(tal_${name}_bench PRIVATE delmaro_host X11::X11)
    add_dependencies(tal_${name}_bench Delmaro)
    target_compile_definitions(tal_${name}_bench PRIVATE TAL_PLUGIN_MODULE="$<TARGET_FILE:Delmaro>")
  endforeach()
endif()
