# Visualisation frames, the visualisation collector, the spectrum analyser and the export slots.
tal_sources(
  Sources/Audio/Viz/CAnalysisPreparer.cpp
  Sources/Audio/Viz/CAudioVizCollector.cpp
  Sources/Audio/Viz/CAudioVizData.cpp
  Sources/Audio/Viz/CAudioVizDataInfo.cpp
  Sources/Audio/Viz/CAudioVizDataMeter.cpp
  Sources/Audio/Viz/CAudioVizDataBins.cpp
  Sources/Audio/Viz/CAudioVizDataVScope.cpp
  Sources/Audio/Viz/CAudioVizSlotManager.cpp
  Sources/Audio/Viz/CFFTPlanCache.cpp
  Sources/Audio/Viz/CFFTSplitTransform.cpp
  Sources/Audio/Viz/CFFTAnalyser.cpp
  Sources/Audio/Viz/CFFTVizSink.cpp
  Sources/Audio/Viz/CModSpectrumModule.cpp
  Sources/Audio/Viz/CSpectrumValueReserve.cpp
  Sources/Audio/Viz/CVizPayloadReader.cpp
  Sources/Audio/Viz/SpectrumWindow.cpp
  Sources/Audio/Viz/VizCreators.cpp
)
tal_tests(audio
  tests/Audio/Viz/CAnalysisPreparerTest.cpp
  tests/Audio/Viz/CAudioVizCollectorTest.cpp
  tests/Audio/Viz/CAudioVizDataTest.cpp
  tests/Audio/Viz/CAudioVizSlotManagerTest.cpp
  tests/Audio/Viz/CFFTPlanCacheTest.cpp
  tests/Audio/Viz/CFFTSplitTransformTest.cpp
  tests/Audio/Viz/CFFTAnalyserTest.cpp
  tests/Audio/Viz/CFFTVizSinkTest.cpp
  tests/Audio/Viz/CModSpectrumModuleTest.cpp
  tests/Audio/Viz/CSpectrumValueReserveTest.cpp
)
tal_benchmark(tal_spectrum_bench bench/Audio/SpectrumBench.cpp)
tal_benchmark(tal_export_slot_bench bench/Audio/ExportSlotBench.cpp)
