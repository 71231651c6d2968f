# Win32 facilities: known folders, the Credential Manager, the clipboard's "HTML Format" and
# threads with a chosen stack size (Qt-free); for the Qt shell, RegisterHotKey for the global
# shortcuts and the "HTML Format" block as Qt hands it on.
list(APPEND platform_native_sources
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_html.cpp
  ${CMAKE_CURRENT_LIST_DIR}/credential_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/known_folders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thread_with_stack.cpp)
list(APPEND platform_native_libraries advapi32 ole32 shell32 user32)
list(APPEND platform_qt_sources
  ${CMAKE_CURRENT_LIST_DIR}/global_shortcuts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_html.cpp)
list(APPEND platform_qt_libraries user32)
