# The X11 pieces of the Qt shell: key grabs on the root window for the global shortcuts, and the
# clipboard's HTML (markup only).
list(APPEND platform_qt_sources
  ${CMAKE_CURRENT_LIST_DIR}/key_grabs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_html.cpp)
if(FENNICK_BUILD_APP)
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-keysyms)
  list(APPEND platform_qt_libraries PkgConfig::XCB)
endif()
