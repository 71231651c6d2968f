# The desktop portal (xdg-desktop-portal) on the session bus, for Wayland sessions: the
# GlobalShortcuts session for the Qt shell (QtDBus), and the Qt-free pieces it builds on (the
# preferred triggers' XKB key names, the predicted request paths).
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
list(APPEND platform_native_sources
  ${CMAKE_CURRENT_LIST_DIR}/preferred_trigger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/request_path.cpp)
list(APPEND platform_native_libraries PkgConfig::XKBCOMMON)
list(APPEND platform_qt_sources ${CMAKE_CURRENT_LIST_DIR}/shortcuts_portal.cpp)
