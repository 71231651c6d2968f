# fennick_embed_directory(TARGET NAME SOURCE <dir> PREFIX <prefix> DEPENDS <files>... [OPTIONS <rcc options>...]):
# embeds the files that SOURCE holds when the build reaches this step as Qt resources under PREFIX
# in TARGET (an executable, or a static library whose users then link them). DEPENDS names what
# changes SOURCE: its files, or the output of the step that writes it. The files are named at
# build time, not when CMake configures, so a step that writes other names (the front-end's
# hashed scripts) is embedded whole at the build that wrote them.
#
# The files are copied into the build folder, writing only those whose bytes changed and removing
# those that SOURCE no longer has; rcc runs only when a copy or the list changed. A rebuild of
# SOURCE that writes the same bytes with new times (the front-end build writes every file anew)
# then embeds and links nothing.
function(fennick_embed_directory target name)
  cmake_parse_arguments(ARG "" "SOURCE;PREFIX" "DEPENDS;OPTIONS" ${ARGN})
  set(copies ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(listing ${copies}.qrc)
  set(changed ${copies}.changed)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/qrc_${name}.cpp)
  set(step ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed-directory-step.cmake)
  add_custom_command(
    OUTPUT ${listing} ${changed}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${ARG_SOURCE} -DDEST=${copies} -DPREFIX=${ARG_PREFIX} -DLISTING=${listing}
            -DCHANGED=${changed} -P ${step}
    DEPENDS ${ARG_DEPENDS} ${step}
    COMMENT "Copying the changed files of ${ARG_SOURCE}")
  add_custom_command(
    OUTPUT ${generated}
    COMMAND Qt6::rcc --name ${name} ${ARG_OPTIONS} --output ${generated} ${listing}
    DEPENDS ${listing} ${changed} Qt6::rcc
    COMMENT "Running rcc for resource ${name}")
  # As qt_add_resources does: an object of its own, linked into every executable, so that no
  # linker drops the resource from a static library that nothing refers to.
  add_library(${target}_${name}_resource OBJECT ${generated})
  target_link_libraries(${target}_${name}_resource PRIVATE Qt6::Core)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    target_link_libraries(${target} INTERFACE ${target}_${name}_resource $<TARGET_OBJECTS:${target}_${name}_resource>)
  else()
    target_link_libraries(${target} PRIVATE ${target}_${name}_resource)
  endif()
endfunction()
