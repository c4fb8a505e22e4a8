# The editor: views, layout, windows, parameter binding, displays and controls. Each layer keeps
# its own list of sources, tests and benchmarks, included here in the order the layers build on
# one another.
include(Sources/UI/Resources/Resources.cmake)
include(Sources/UI/Layout.cmake)
include(Sources/UI/Binding.cmake)
include(Sources/UI/Lists.cmake)
include(Sources/UI/Palette.cmake)
include(Sources/UI/Views.cmake)
include(Sources/UI/ViewKit.cmake)
include(Sources/UI/Windows.cmake)
include(Sources/UI/FileDialog.cmake)
include(Sources/UI/Displays.cmake)
include(Sources/UI/Controls/Controls.cmake)
