# Win32 facilities: known folders, the Credential Manager, the clipboard's "HTML Format" (also
# as the Qt clipboard's system block), RegisterHotKey with its WM_HOTKEY messages, threads with
# a chosen stack size and one instance per session through a named mutex (Qt-free); files on
# Win32 handles, PNG through WIC, HTTP through WinHTTP; for the Qt shell, the global hotkeys on
# Qt's native events.
list(APPEND platform_native_sources
  ${CMAKE_CURRENT_LIST_DIR}/allocator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_html.cpp
  ${CMAKE_CURRENT_LIST_DIR}/credential_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hotkeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/known_folders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_platform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_html.cpp
  ${CMAKE_CURRENT_LIST_DIR}/termination_requests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thread_with_stack.cpp)
list(APPEND platform_native_libraries advapi32 fennick_platform_hotkey_registry ole32 shell32 user32)
list(APPEND platform_qt_sources ${CMAKE_CURRENT_LIST_DIR}/drag_entries.cpp ${CMAKE_CURRENT_LIST_DIR}/global_hotkeys.cpp)
list(APPEND platform_qt_libraries user32)
list(APPEND platform_files_sources ${CMAKE_CURRENT_LIST_DIR}/file_io.cpp ${CMAKE_CURRENT_LIST_DIR}/long_paths.cpp)
list(APPEND platform_png_sources ${CMAKE_CURRENT_LIST_DIR}/png_writer.cpp)
list(APPEND platform_png_libraries ole32 shlwapi windowscodecs)
list(APPEND platform_http_sources ${CMAKE_CURRENT_LIST_DIR}/http_post.cpp)
list(APPEND platform_http_libraries winhttp)
