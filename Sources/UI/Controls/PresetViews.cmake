# The preset and undo views of the editor and its small helpers: the undo history view, the status
# line, web links and the update-check date.
tal_sources(
  Sources/UI/Controls/CHistory.cpp
  Sources/UI/Controls/CLastCheckDate.cpp
  Sources/UI/Controls/CStatusLineController.cpp
  Sources/UI/Controls/CURLOpener.cpp
)
tal_tests(ui
  tests/UI/Controls/CHistoryTest.cpp
  tests/UI/Controls/CLastCheckDateTest.cpp
  tests/UI/Controls/CStatusLineControllerTest.cpp
  tests/UI/Controls/CURLOpenerTest.cpp
)
