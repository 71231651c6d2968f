# fennick_shared_facts_header(SOURCE INCLUDE_DIR TARGET): turns the shared facts (a JSON file that
# the front-end imports too) into INCLUDE_DIR/common/shared_facts.hpp at build time, whenever SOURCE
# or the step changed, and gives the utility TARGET that makes it. The header is written anew only
# when its text changes, so that an edit of the file that leaves the C++ side as it was rebuilds
# nothing of it.
function(fennick_shared_facts_header source include_dir target)
  set(header ${include_dir}/common/shared_facts.hpp)
  set(step ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/shared-facts-header-step.cmake)
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DHEADER=${header} -P ${step}
    DEPENDS ${source} ${step}
    COMMENT "Writing common/shared_facts.hpp")
  add_custom_target(${target} DEPENDS ${header})
endfunction()
