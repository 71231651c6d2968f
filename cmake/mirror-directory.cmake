# fennick_mirror_directory(SOURCE DEST FILES_VAR): copies SOURCE's files into DEST at build time,
# writing only the files whose bytes changed and removing those that SOURCE no longer has. A
# rebuild of SOURCE that writes the same bytes with new times (the front-end build writes every
# file anew) then leaves the copies alone, so rules that read the copies (embedding them, and the
# link after it) do not run again. FILES_VAR receives the copies' paths, for those rules.
function(fennick_mirror_directory source dest files_var)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false ${source}/*)
  set(copies)
  foreach(file IN LISTS files)
    file(RELATIVE_PATH relative ${source} ${file})
    list(APPEND copies ${dest}/${relative})
  endforeach()
  set(step ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/mirror-directory-step.cmake)
  if(copies)
    add_custom_command(
      OUTPUT ${copies}
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DDEST=${dest} -P ${step}
      DEPENDS ${files} ${step}
      COMMENT "Copying the changed files of ${source}")
  endif()
  set(${files_var} ${copies} PARENT_SCOPE)
endfunction()
