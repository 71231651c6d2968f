# The build step of the shared facts (src/common/shared_facts.json): writes their C++ header, and
# only when its text changes, so that an edit elsewhere in the file recompiles nothing.
#   cmake -DSOURCE=shared_facts.json -DHEADER=shared_facts.hpp -P shared-facts-header-step.cmake
# A key it does not know, or a value of the wrong kind, fails the build: a new fact needs its form here.
cmake_policy(VERSION 3.25)
file(READ ${SOURCE} json)

function(fail what)
  message(FATAL_ERROR "${SOURCE}: ${what}")
endfunction()

# The C++ literal of a JSON string (nothing in it may end the literal early).
function(get_literal out)
  string(JSON value ERROR_VARIABLE error GET "${json}" ${ARGN})
  string(JSON kind ERROR_VARIABLE kind_error TYPE "${json}" ${ARGN})
  if(error OR NOT kind STREQUAL "STRING")
    string(JOIN "." where ${ARGN})
    fail("${where} must be a string")
  endif()
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

function(get_size out)
  string(JSON value ERROR_VARIABLE error GET "${json}" ${ARGN})
  string(JSON kind ERROR_VARIABLE kind_error TYPE "${json}" ${ARGN})
  if(error OR NOT kind STREQUAL "NUMBER" OR NOT value MATCHES "^[1-9][0-9]*$")
    string(JOIN "." where ${ARGN})
    fail("${where} must be a whole number of pixels")
  endif()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

function(upper_name out key)
  if(NOT key MATCHES "^[a-z][a-z0-9_]*$")
    fail("the key \"${key}\" cannot name a constant")
  endif()
  string(TOUPPER ${key} name)
  set(${out} ${name} PARENT_SCOPE)
endfunction()

set(images "")
set(image_count 0)
set(processors "")
set(windows "")
set(hotkeys "")
set(tags "")
set(tag_count 0)
string(JSON keys LENGTH "${json}")
math(EXPR last "${keys} - 1")
foreach(i RANGE ${last})
  string(JSON key MEMBER "${json}" ${i})
  if(key STREQUAL "//")
    continue()
  elseif(key STREQUAL "image_files")
    string(JSON count LENGTH "${json}" image_files)
    math(EXPR last_image "${count} - 1")
    foreach(j RANGE ${last_image})
      get_literal(extension image_files ${j} extension)
      get_literal(type image_files ${j} content_type)
      string(APPEND images "    {${extension}, ${type}},\n")
      math(EXPR image_count "${image_count} + 1")
    endforeach()
  elseif(key MATCHES "_processor$")
    upper_name(name ${key})
    get_literal(id ${key} id)
    get_literal(shown ${key} name)
    string(APPEND processors "inline constexpr ReservedProcessor ${name} = {${id}, ${shown}};\n")
  elseif(key STREQUAL "hotkey_descriptions" OR key STREQUAL "default_hotkeys")
    if(key STREQUAL "hotkey_descriptions")
      set(suffix HOTKEY_DESCRIPTION)
    else()
      set(suffix DEFAULT_HOTKEY)
    endif()
    string(JSON count LENGTH "${json}" ${key})
    math(EXPR last_hotkey "${count} - 1")
    foreach(j RANGE ${last_hotkey})
      string(JSON hotkey MEMBER "${json}" ${key} ${j})
      upper_name(name ${hotkey})
      get_literal(text ${key} ${hotkey})
      string(APPEND hotkeys "inline constexpr std::string_view ${name}_${suffix} = ${text};\n")
    endforeach()
  elseif(key STREQUAL "default_tags")
    string(JSON count LENGTH "${json}" default_tags)
    math(EXPR last_tag "${count} - 1")
    foreach(j RANGE ${last_tag})
      get_literal(tag default_tags ${j})
      string(APPEND tags " ${tag},")
      math(EXPR tag_count "${tag_count} + 1")
    endforeach()
  elseif(key STREQUAL "window_sizes")
    string(JSON count LENGTH "${json}" window_sizes)
    math(EXPR last_window "${count} - 1")
    foreach(j RANGE ${last_window})
      string(JSON window MEMBER "${json}" window_sizes ${j})
      upper_name(name ${window})
      get_size(width window_sizes ${window} width)
      get_size(height window_sizes ${window} height)
      string(APPEND windows "inline constexpr WindowSize ${name}_WINDOW_SIZE = {${width}, ${height}};\n")
    endforeach()
  else()
    fail("unknown key \"${key}\"")
  endif()
endforeach()

if(image_count EQUAL 0 OR processors STREQUAL "" OR windows STREQUAL "" OR hotkeys STREQUAL "" OR tag_count EQUAL 0)
  fail("image_files, the reserved processors, hotkey_descriptions, default_hotkeys, default_tags and window_sizes must each hold at least one entry")
endif()

set(text "#pragma once
// Written by the build from src/common/shared_facts.json, which the pages import too: edit that file.
#include <array>
#include <string_view>

namespace fennick::shared_facts {

struct ImageFile {
    std::string_view extension;  // lower case, without the dot
    std::string_view content_type;
};
inline constexpr std::array<ImageFile, ${image_count}> IMAGE_FILES = {{
${images}}};

// The reserved processor ids: \"auto\" lets the program choose by the text, \"none\" is no AI processing.
struct ReservedProcessor {
    std::string_view id;
    std::string_view name;
};
${processors}
// What each hotkey does, as the settings page names it and the desktop shows it where it binds
// hotkeys, and its combination before the user chose one.
${hotkeys}
// The tags the capture page offers before the user chose any.
inline constexpr std::array<std::string_view, ${tag_count}> DEFAULT_TAGS = {${tags}};

// Logical pixels.
struct WindowSize {
    int width;
    int height;
};
${windows}
}  // namespace fennick::shared_facts
")
file(WRITE ${HEADER}.new "${text}")
file(COPY_FILE ${HEADER}.new ${HEADER} ONLY_IF_DIFFERENT)
file(REMOVE ${HEADER}.new)
