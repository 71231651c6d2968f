# GoogleTest for the Windows build, made for the target from Debian's sources (package googletest),
# under the names the Linux build's find_package gives.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# The tests are listed when CTest runs them, so building never needs wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(lib gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()
