# fennick_frontend_build(FOLDER SHARED_FACTS TARGET BUILT_VAR): the build step that builds the
# front-end in FOLDER (into FOLDER/build) whenever one of its inputs changed: the files of src/ and
# static/, the folder's own files (package files, configurations) and SHARED_FACTS, the facts the
# pages share with the native side. These are the inputs scripts/build-frontend.sh hashes: a time
# alone that changed runs the step, which then finds the same bytes and builds nothing. The npm
# packages are installed first when they are missing or differ from the lock file. BUILT_VAR
# receives the step's output, for what reads FOLDER/build; TARGET builds the step alone.
function(fennick_frontend_build folder shared_facts target built_var)
  set(scripts ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS LIST_DIRECTORIES false ${folder}/src/* ${folder}/static/*)
  file(GLOB own CONFIGURE_DEPENDS LIST_DIRECTORIES false ${folder}/*)
  set(built ${CMAKE_CURRENT_BINARY_DIR}/${target}.built)
  add_custom_command(
    OUTPUT ${built}
    # What build-frontend.sh leaves: a build that is gone, or packages installed anew (which drop
    # the build's stamp), run the step again.
    BYPRODUCTS ${folder}/build/index.html ${folder}/node_modules/.fennick-build-inputs
    COMMAND bash ${scripts}/install-npm.sh ${folder}
    COMMAND bash ${scripts}/build-frontend.sh ${folder}
    COMMAND ${CMAKE_COMMAND} -E touch ${built}
    DEPENDS ${sources} ${own} ${shared_facts} ${scripts}/install-npm.sh ${scripts}/build-frontend.sh
    COMMENT "Building the front-end if its inputs changed")
  add_custom_target(${target} DEPENDS ${built})
  set(${built_var} ${built} PARENT_SCOPE)
endfunction()
