# The seams on Qt, the same on every system (the Qt-free pieces every system shares are listed in
# platform.cmake): clipboard, the program's windows; and the native events that the systems' own
# pieces decode.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets)
list(APPEND platform_qt_sources
  ${CMAKE_CURRENT_LIST_DIR}/app_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/native_events.cpp)
list(APPEND platform_qt_libraries Qt6::Core Qt6::Gui Qt6::Widgets)
