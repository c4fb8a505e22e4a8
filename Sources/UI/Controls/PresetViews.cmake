# The preset lists and manager, the quick preset selector, the window drag and size grip with the error and progress
# windows, the undo history view and the editor's small helpers: the status line, web links and the update-check date.
tal_sources(
  Sources/UI/CDynListPresets.cpp
  Sources/UI/CPresetManager.cpp
  Sources/UI/PresetStore.cpp
  Sources/UI/Controls/CHistory.cpp
  Sources/UI/Controls/CLastCheckDate.cpp
  Sources/UI/Controls/CQuickPresetSelector.cpp
  Sources/UI/Controls/CStatusLineController.cpp
  Sources/UI/Controls/CURLOpener.cpp
  Sources/UI/Controls/CWinDrag.cpp
  Sources/UI/Controls/CWindowSizeGrip.cpp
  Sources/UI/Controls/CWinErrorMessage.cpp
  Sources/UI/Controls/CProgressBar.cpp
)
tal_tests(ui
  tests/UI/CDynListPresetsTest.cpp
  tests/UI/CPresetManagerTest.cpp
  tests/UI/Controls/CHistoryTest.cpp
  tests/UI/Controls/CLastCheckDateTest.cpp
  tests/UI/Controls/CQuickPresetSelectorTest.cpp
  tests/UI/Controls/CStatusLineControllerTest.cpp
  tests/UI/Controls/CURLOpenerTest.cpp
  tests/UI/Controls/CWinErrorMessageTest.cpp
  tests/UI/Controls/CProgressBarTest.cpp
)
