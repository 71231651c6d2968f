# Qt-free Linux facilities: XDG known folders, the Secret Service credential store, and POSIX
# threads with a chosen stack size.
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
list(APPEND platform_native_sources
  ${CMAKE_CURRENT_LIST_DIR}/credential_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/known_folders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thread_with_stack.cpp)
list(APPEND platform_native_libraries PkgConfig::LIBSECRET Threads::Threads)
