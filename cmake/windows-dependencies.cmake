# Dependencies of the Windows build. The header-only libraries are Debian's own (nlohmann-json,
# cpp-httplib for the tests), reached through a folder of links so that the host's other headers
# stay out of the target's include path. HTTP, PNG and the credential store are the system's own
# (WinHTTP, WIC, Credential Manager).
set(FENNICK_BUILD_APP OFF CACHE BOOL "" FORCE)
set(FENNICK_BUILD_BENCH OFF CACHE BOOL "" FORCE)

set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
foreach(entry nlohmann httplib.h)
  if(NOT EXISTS /usr/include/${entry})
    message(FATAL_ERROR "/usr/include/${entry} is missing: run scripts/install-deps.sh")
  endif()
  file(CREATE_LINK /usr/include/${entry} ${host_headers}/${entry} SYMBOLIC)
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${host_headers})

# Tests only; the name the Linux build gets from pkg-config.
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
target_include_directories(PkgConfig::HTTPLIB SYSTEM INTERFACE ${host_headers})
target_link_libraries(PkgConfig::HTTPLIB INTERFACE ws2_32 crypt32)

# Windows 10 APIs; min and max stay the standard library's; the C library's POSIX names of its
# thread-safe time functions (localtime_r over localtime_s).
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
