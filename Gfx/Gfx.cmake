# Product data: the descriptions are compiled from their XML form at build time (see
# tal_compile_description in Sources/Core/Descriptions.cmake); the plug-in embeds the results.
tal_compile_description(Gfx/SharedData.xml ${TAL_COMPILED_DIR}/SharedData.xml)
tal_compile_description(Gfx/UserInterface.xml ${TAL_COMPILED_DIR}/UserInterface.xml)

# The palette item the audio side starts from until the user stores one ("uicolor-palette").
add_custom_command(
  OUTPUT ${TAL_COMPILED_DIR}/uicolor-palette.adat
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TAL_COMPILED_DIR}
  COMMAND ${TAL_TOOL_RUN} palette-default ${TAL_COMPILED_DIR}/uicolor-palette.adat
  DEPENDS ${TAL_TOOL_DEPENDS}
  COMMENT "Writing the default palette item"
  VERBATIM)

# The editor's fonts and image sets (TAL_ASSET_RESOURCES).
include(Gfx/Assets.cmake)

# The shipped preset banks, captured from their readable sources through an instance built from the
# compiled description, so that they always match the parameter definitions. The tool runs in the
# folder where the description's font and image-set names find the packed files, and where no bank
# file of an earlier build can stand in for an embedded one.
function(tal_preset_bank source output)
  cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${TAL_TOOL_RUN} bank ${source} ${TAL_COMPILED_DIR}/SharedData.xml ${output} ${ARGN}
    DEPENDS ${TAL_TOOL_DEPENDS} ${source} ${TAL_COMPILED_DIR}/SharedData.xml ${TAL_ASSET_FILES}
    WORKING_DIRECTORY ${TAL_ASSET_RUN_DIR}
    COMMENT "Capturing presets ${source}"
    VERBATIM)
endfunction()
tal_preset_bank(Gfx/Presets/FactoryBank.txt ${TAL_COMPILED_DIR}/FactoryROM.cbf)
tal_preset_bank(Gfx/Presets/RoutingPresets.txt ${TAL_COMPILED_DIR}/routing-presets-sys.alst
  --registry param-registry-io --list)
tal_preset_bank(Gfx/Presets/SpectrumPresets.txt ${TAL_COMPILED_DIR}/spectrum-presets.alst
  --registry param-registry-spectrum --list)
# The shipped colour schemes: each one's palette item, made from the editor description's colours,
# then captured as presets of the colour registry.
add_custom_command(
  OUTPUT ${TAL_COMPILED_DIR}/ColorSchemes.txt
  COMMAND ${TAL_TOOL_RUN} palette-schemes ${CMAKE_SOURCE_DIR}/Gfx/Presets/ColorSchemes.txt
          ${TAL_COMPILED_DIR}/ColorSchemes.txt
  DEPENDS ${TAL_TOOL_DEPENDS} ${CMAKE_SOURCE_DIR}/Gfx/Presets/ColorSchemes.txt ${TAL_COMPILED_DIR}/UserInterface.xml
          ${TAL_COMPILED_DIR}/SharedData.xml ${TAL_COMPILED_DIR}/uicolor-palette.adat ${TAL_ASSET_FILES}
          # The tool loads every other product resource, as the editor does.
          ${TAL_COMPILED_DIR}/FactoryROM.cbf ${TAL_COMPILED_DIR}/routing-presets-sys.alst
          ${TAL_COMPILED_DIR}/spectrum-presets.alst
  WORKING_DIRECTORY ${TAL_ASSET_RUN_DIR}
  COMMENT "Writing the colour schemes' palette items"
  VERBATIM)
tal_preset_bank(${TAL_COMPILED_DIR}/ColorSchemes.txt ${TAL_COMPILED_DIR}/uicolor-presets.alst
  --registry param-registry-uicolor --list)

# The product's resources as the plug-in embeds them (Sources/Plugin.cmake) and as the product
# tests see them.
set(TAL_PRODUCT_RESOURCES
  "SharedData.xml" ${TAL_COMPILED_DIR}/SharedData.xml
  "UserInterface.xml" ${TAL_COMPILED_DIR}/UserInterface.xml
  "AppDataLocal_uicolor-palette" ${TAL_COMPILED_DIR}/uicolor-palette.adat
  "FactoryROM.cbf" ${TAL_COMPILED_DIR}/FactoryROM.cbf
  "AppDataGlobal_routing-presets-sys" ${TAL_COMPILED_DIR}/routing-presets-sys.alst
  "AppDataGlobal_spectrum-presets" ${TAL_COMPILED_DIR}/spectrum-presets.alst
  "AppDataGlobal_uicolor-presets" ${TAL_COMPILED_DIR}/uicolor-presets.alst
  ${TAL_ASSET_RESOURCES})

# The tag tables the product registers, and the tests that load the shared description and the
# banks as the plug-in does.
tal_sources(Sources/ProductCreators.cpp)
tal_tests(audio tests/Product/SharedDataTest.cpp tests/Product/SharedAssetsTest.cpp)
if(TARGET tal_audio_tests)
  tal_embed_resources(tal_audio_tests SYMBOL productTestResources RESOURCES ${TAL_PRODUCT_RESOURCES})
  target_compile_definitions(tal_audio_tests PRIVATE
    TAL_FACTORY_BANK_SOURCE="${CMAKE_SOURCE_DIR}/Gfx/Presets/FactoryBank.txt"
    TAL_UI_DESCRIPTION_SOURCE="${CMAKE_SOURCE_DIR}/Gfx/UserInterface.xml")
  find_package(pugixml REQUIRED)
  target_link_libraries(tal_audio_tests PRIVATE pugixml::pugixml)
endif()

# The product palette: its colours, contrast and sheets, checked on the compiled description with the
# tool's sheet renderer. The reference sheets are regenerated with
#   build/release/delmaro-tool sheet --palette tests/fixtures/palette/palette-1x.png --scale 1
#   build/release/delmaro-tool sheet --palette tests/fixtures/palette/palette-2x.png --scale 2
string(REPLACE ";" "|" TAL_PRODUCT_RESOURCE_FILES "${TAL_PRODUCT_RESOURCES}")
tal_tests(ui tests/UI/ProductPaletteTest.cpp tools/PaletteSheet.cpp tools/ProductResources.cpp)
if(TARGET tal_ui_tests)
  add_custom_target(tal_palette_data DEPENDS ${TAL_COMPILED_DIR}/UserInterface.xml
                    ${TAL_COMPILED_DIR}/uicolor-palette.adat ${TAL_COMPILED_DIR}/ColorSchemes.txt)
  add_dependencies(tal_ui_tests tal_palette_data Delmaro)
  target_compile_definitions(tal_ui_tests PRIVATE TAL_PRODUCT_RESOURCE_FILES="${TAL_PRODUCT_RESOURCE_FILES}")
  find_package(PNG REQUIRED)
  target_link_libraries(tal_ui_tests PRIVATE PNG::PNG)
  target_include_directories(tal_ui_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools)
  target_compile_definitions(tal_ui_tests PRIVATE
    TAL_DEFAULT_UI_DESCRIPTION="${TAL_COMPILED_DIR}/UserInterface.xml"
    TAL_DEFAULT_PALETTE_ITEM="${TAL_COMPILED_DIR}/uicolor-palette.adat"
    TAL_COLOR_SCHEMES="${TAL_COMPILED_DIR}/ColorSchemes.txt"
    TAL_PALETTE_REFERENCES="${CMAKE_SOURCE_DIR}/tests/fixtures/palette")
endif()
# The palette benchmark loads the product palette the same way (Sources/UI/Palette.cmake).
if(TARGET tal_palette_bench)
  target_sources(tal_palette_bench PRIVATE tools/ProductResources.cpp)
  target_link_libraries(tal_palette_bench PRIVATE delmaro_assets)
  add_dependencies(tal_palette_bench Delmaro)
  target_compile_definitions(tal_palette_bench PRIVATE TAL_PRODUCT_RESOURCE_FILES="${TAL_PRODUCT_RESOURCE_FILES}")
endif()
# The product editor's repaint benchmark builds the editor on a real instance with the tests' product
# editor tree, which reports through GoogleTest, from the build's compiled description and resources.
if(TAL_BUILD_TESTS)
  tal_benchmark(tal_editor_repaint_bench bench/UI/EditorRepaintBench.cpp tools/ProductResources.cpp)
  if(TARGET tal_editor_repaint_bench)
    add_dependencies(tal_editor_repaint_bench Delmaro)
    if(TARGET tal_palette_data)
      add_dependencies(tal_editor_repaint_bench tal_palette_data)
    endif()
    target_include_directories(tal_editor_repaint_bench PRIVATE tests ${CMAKE_SOURCE_DIR}/tools)
    target_link_libraries(tal_editor_repaint_bench PRIVATE GTest::gtest GTest::gmock)
    target_compile_definitions(tal_editor_repaint_bench PRIVATE
      TAL_PRODUCT_RESOURCE_FILES="${TAL_PRODUCT_RESOURCE_FILES}"
      TAL_DEFAULT_UI_DESCRIPTION="${TAL_COMPILED_DIR}/UserInterface.xml")
  endif()
endif()
