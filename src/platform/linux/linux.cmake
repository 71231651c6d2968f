# Qt-free Linux facilities: XDG known folders and the Secret Service credential store.
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
list(APPEND platform_native_sources
  ${CMAKE_CURRENT_LIST_DIR}/credential_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/known_folders.cpp)
list(APPEND platform_native_libraries PkgConfig::LIBSECRET)
