# Platform code is chosen here and nowhere else. The seam headers beside this file are what the
# core and the shell call (fennick_platform_api). Below them, one folder per system holds all of
# that system, Qt-free and Qt alike (linux/, windows/), and portable/ what every system shares;
# each folder's .cmake file lists its sources and libraries, and this file picks the build's system.
#
# Who implements the seams is the choice of the executable being linked, made with
# fennick_use_platform: the real platform (fennick_platform) in the program, the fakes
# (fennick_platform_fake) in the tests. The seams link that choice, so it lands after every
# library that calls them.
add_library(fennick_platform_api INTERFACE)
target_include_directories(fennick_platform_api INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(fennick_platform_api INTERFACE fennick_common $<TARGET_PROPERTY:FENNICK_PLATFORM>)

function(fennick_use_platform target implementation)
  set_property(TARGET ${target} PROPERTY FENNICK_PLATFORM ${implementation})
endfunction()

# Each set appends to these: Qt-free sources (known folders, credential store, ...), the pieces of
# the Qt shell that differ by system (global-hotkey hooks, ...), and the facilities that are real
# in every build, tests included: files, PNG encoding, the HTTP client.
set(platform_native_sources)
set(platform_native_libraries)
set(platform_files_sources)
set(platform_png_sources)
set(platform_png_libraries)
set(platform_http_sources)
set(platform_http_libraries)
set(platform_qt_sources)
set(platform_qt_libraries)
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows/windows.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/linux/linux.cmake)
endif()

add_library(fennick_platform_files STATIC ${platform_files_sources} ${CMAKE_CURRENT_LIST_DIR}/portable/temporaries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portable/flushes.cpp)
target_link_libraries(fennick_platform_files PUBLIC fennick_common)
add_library(fennick_platform_png STATIC ${platform_png_sources})
target_link_libraries(fennick_platform_png PUBLIC fennick_common PRIVATE ${platform_png_libraries})
add_library(fennick_platform_http STATIC ${platform_http_sources})
target_link_libraries(fennick_platform_http PUBLIC fennick_common PRIVATE ${platform_http_libraries})

# What the global hotkeys of every system share (Qt-free, so tested in every build).
add_library(fennick_platform_hotkey_registry STATIC ${CMAKE_CURRENT_LIST_DIR}/portable/hotkey_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portable/hotkey_names.cpp)
target_link_libraries(fennick_platform_hotkey_registry PUBLIC fennick_common fennick_platform_api)

add_library(fennick_platform_native STATIC ${platform_native_sources})
target_link_libraries(fennick_platform_native PUBLIC fennick_common fennick_platform_api ${platform_native_libraries})

if(FENNICK_BUILD_APP)
  include(${CMAKE_CURRENT_LIST_DIR}/portable/portable.cmake)
  add_library(fennick_platform_qt STATIC ${platform_qt_sources})
  target_link_libraries(fennick_platform_qt PUBLIC fennick_platform_api fennick_platform_hotkey_registry ${platform_qt_libraries})
  set_target_properties(fennick_platform_qt PROPERTIES AUTOMOC ON)
  # Every seam's real implementation: what the program links.
  add_library(fennick_platform INTERFACE)
  target_link_libraries(fennick_platform INTERFACE fennick_platform_native fennick_platform_qt)
endif()
