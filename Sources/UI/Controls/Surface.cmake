# The curve editor over the response graph: its records, mapping, hit tests and selection.
tal_sources(
  Sources/UI/Controls/CControlSurfaceBase.cpp
  Sources/UI/Controls/CControlSurfaceSelection.cpp
  Sources/UI/Controls/CControlSurfaceLayer.cpp
  Sources/UI/Controls/CControlSurfaceEvents.cpp
  Sources/UI/Controls/CControlSurfaceSweep.cpp
  Sources/UI/Controls/CControlSurfaceDrag.cpp
  Sources/UI/Controls/CControlSurfaceZoom.cpp
  Sources/UI/Controls/CCurveResampler.cpp
  Sources/UI/Controls/CControlSurfaceFreeform.cpp
  Sources/UI/Controls/CControlSurfaceCsv.cpp
  Sources/UI/Controls/CControlSurfaceXYPoints.cpp
  Sources/UI/Controls/CControlSurfaceVisual.cpp
  Sources/UI/Controls/CControlSurface.cpp
  Sources/UI/Controls/CControlSurfaceSelBand.cpp
  Sources/UI/Controls/CHoverblockFullController.cpp
  Sources/UI/Controls/ReadoutFormat.cpp
  Sources/UI/Controls/CControlSurfaceReadouts.cpp
  Sources/UI/Controls/SurfaceCreators.cpp
)
tal_tests(ui
  tests/UI/Controls/CControlSurfaceBaseTest.cpp
  tests/UI/Controls/CControlSurfaceLayerTest.cpp
  tests/UI/Controls/CControlSurfaceTest.cpp
  tests/UI/Controls/CControlSurfaceSelBandTest.cpp
  tests/UI/Controls/CHoverblockFullControllerTest.cpp
  tests/UI/Controls/ReadoutFormatTest.cpp
  tests/UI/Controls/CControlSurfaceReadoutsTest.cpp
  tests/UI/Controls/CControlSurfaceDragTest.cpp
  tests/UI/Controls/CControlSurfaceZoomTest.cpp
  tests/UI/Controls/CControlSurfaceScrollTest.cpp
  tests/UI/Controls/MainWindowCurveEditorTest.cpp
  tests/UI/Controls/CCurveResamplerTest.cpp
  tests/UI/Controls/CControlSurfaceFreeformTest.cpp
  tests/UI/Controls/CControlSurfaceCsvTest.cpp
  tests/UI/Controls/CControlSurfaceXYPointsTest.cpp
  tests/UI/Controls/CControlSurfaceSliderTest.cpp
)
# The editor's frame benchmark builds its window with the view test trees, which report through
# GoogleTest.
if(TAL_BUILD_TESTS)
  tal_benchmark(tal_surface_prepare_bench bench/UI/SurfacePrepareBench.cpp tests/support/ViewTestTree.cpp
                tests/support/CEventTestTree.cpp tests/support/WindowTestTree.cpp)
  if(TARGET tal_surface_prepare_bench)
    target_include_directories(tal_surface_prepare_bench PRIVATE tests)
    target_link_libraries(tal_surface_prepare_bench PRIVATE GTest::gtest GTest::gmock)
  endif()
endif()
