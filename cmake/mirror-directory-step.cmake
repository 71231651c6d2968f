# The build step of fennick_mirror_directory (mirror-directory.cmake):
#   cmake -DSOURCE=dir -DDEST=dir -P mirror-directory-step.cmake
cmake_policy(VERSION 3.25)
file(GLOB_RECURSE wanted LIST_DIRECTORIES false RELATIVE ${SOURCE} ${SOURCE}/*)
file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE ${DEST} ${DEST}/*)
foreach(relative IN LISTS present)
  if(NOT relative IN_LIST wanted)
    file(REMOVE ${DEST}/${relative})
  endif()
endforeach()
foreach(relative IN LISTS wanted)
  get_filename_component(folder ${DEST}/${relative} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  # Unchanged bytes keep the copy, and its time, as it was.
  file(COPY_FILE ${SOURCE}/${relative} ${DEST}/${relative} ONLY_IF_DIFFERENT)
endforeach()
