# Dependencies of the Windows build. The header-only libraries are Debian's own (nlohmann-json;
# Asio for the tests' chat server), reached through a folder of links so that the host's other
# headers stay out of the target's include path. HTTP, PNG and the credential store are the
# system's own (WinHTTP, WIC, Credential Manager).
set(FENNICK_BUILD_APP OFF CACHE BOOL "" FORCE)
set(FENNICK_BUILD_BENCH OFF CACHE BOOL "" FORCE)

set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
foreach(entry nlohmann asio asio.hpp)
  if(NOT EXISTS /usr/include/${entry})
    message(FATAL_ERROR "/usr/include/${entry} is missing: run scripts/install-deps.sh")
  endif()
  file(CREATE_LINK /usr/include/${entry} ${host_headers}/${entry} SYMBOLIC)
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${host_headers})

add_library(Asio::asio INTERFACE IMPORTED)
target_include_directories(Asio::asio SYSTEM INTERFACE ${host_headers})
target_link_libraries(Asio::asio INTERFACE Threads::Threads ws2_32 mswsock)

# Windows 10 APIs; min and max stay the standard library's; the C library's POSIX names of its
# thread-safe time functions (localtime_r over localtime_s).
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
