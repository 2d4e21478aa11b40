# kv_require_tools(<group> <tool>...): finds every tool a group of tests needs and sets
# KV_HAVE_<group> (TRUE/FALSE) in the caller's scope. When one is missing the group does not
# vanish: CI (CI=true in the environment) stops at configure, anywhere else the group is
# registered as one test that CTest lists as not run, naming what is missing.
# Each tool's path is left in KV_TOOL_<tool> (with - and . as _).
function(kv_require_tools group)
  set(missing)
  foreach(tool ${ARGN})
    string(MAKE_C_IDENTIFIER "${tool}" var)
    find_program(KV_TOOL_${var} ${tool})
    if(NOT KV_TOOL_${var})
      list(APPEND missing ${tool})
    endif()
  endforeach()
  if(NOT missing)
    set(KV_HAVE_${group} TRUE PARENT_SCOPE)
    return()
  endif()
  set(KV_HAVE_${group} FALSE PARENT_SCOPE)
  string(REPLACE ";" ", " missing "${missing}")
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "${group} tests need ${missing}: run scripts/setup")
  endif()
  message(WARNING "${group} tests not run: ${missing} missing (scripts/setup installs them)")
  if(KV_TESTS)
    add_test(NAME ${group}.not_run
      COMMAND ${CMAKE_COMMAND} -E echo "not run: ${missing} missing; scripts/setup installs them")
    set_tests_properties(${group}.not_run PROPERTIES SKIP_REGULAR_EXPRESSION "not run:")
  endif()
endfunction()
