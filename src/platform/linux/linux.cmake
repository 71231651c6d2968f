# Everything of Linux, Qt-free and for the Qt shell alike. Qt-free: XDG known folders, the Secret
# Service credential store, POSIX threads with a chosen stack size, glibc's allocator tuning, the
# kind of desktop session, the web engine's sandbox as root; POSIX files, libspng and libcurl. For
# the Qt shell, the choice between the desktop portal's global hotkeys and X11 key grabs, the
# termination signals, and what goes through the session bus.
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
list(APPEND platform_native_sources
  ${CMAKE_CURRENT_LIST_DIR}/allocator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/credential_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/known_folders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thread_with_stack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_engine_sandbox.cpp)
list(APPEND platform_native_libraries PkgConfig::LIBSECRET Threads::Threads)
# For the Qt shell: the global hotkeys, and the termination signals handed to the event loop.
list(APPEND platform_qt_sources ${CMAKE_CURRENT_LIST_DIR}/global_hotkeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/termination_requests.cpp)
list(APPEND platform_files_sources ${CMAKE_CURRENT_LIST_DIR}/file_io.cpp)
list(APPEND platform_png_sources ${CMAKE_CURRENT_LIST_DIR}/png_writer.cpp)
list(APPEND platform_png_libraries PkgConfig::SPNG)
list(APPEND platform_http_sources ${CMAKE_CURRENT_LIST_DIR}/http_post.cpp)
list(APPEND platform_http_libraries CURL::libcurl)
# For the Qt shell, through the session bus (QtDBus): one instance per session, and the desktop's
# notifications (org.freedesktop.Notifications).
list(APPEND platform_qt_sources ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notifications.cpp)

# The X11 pieces of the Qt shell: key grabs on the root window for the global hotkeys, the
# clipboard's HTML (markup only), and the drags that enter the windows.
list(APPEND platform_qt_sources
  ${CMAKE_CURRENT_LIST_DIR}/drag_entries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_grabs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_html.cpp)
if(FENNICK_BUILD_APP)
  find_package(Qt6 6.4 REQUIRED COMPONENTS DBus)
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-keysyms)
  list(APPEND platform_qt_libraries Qt6::DBus PkgConfig::XCB)
endif()

# The desktop portal (xdg-desktop-portal) on the session bus, for Wayland sessions: for the Qt
# shell (QtDBus) the GlobalShortcuts sessions, the reading of their answers, KDE Plasma's record of
# the keys it bound (kglobalaccel) and the hotkeys' life across portal restarts; and the Qt-free
# pieces they build on (the preferred triggers' XKB key names, the predicted request paths).
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
list(APPEND platform_native_sources
  ${CMAKE_CURRENT_LIST_DIR}/preferred_trigger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/request_path.cpp)
list(APPEND platform_native_libraries PkgConfig::XKBCOMMON)
list(APPEND platform_qt_sources
  ${CMAKE_CURRENT_LIST_DIR}/kde_shortcuts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portal_answers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portal_hotkeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_key.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortcuts_portal.cpp)
