# The scroll bar of scrollable views.
tal_sources(
  Sources/UI/Controls/CScrollerBar.cpp
)
tal_tests(ui
  tests/UI/Controls/CScrollerBarTest.cpp
  tests/UI/Controls/ScrollerTemplatesTest.cpp
)
