# Configures a scratch build folder twice and fails when the second configure
# gives another build.ninja than the first: every command that changes makes
# ninja rebuild what it builds. Nothing is built.
#   cmake -DSOURCE_DIR=<project> -DSCRATCH_DIR=<folder> -DC_COMPILER=<cc> -DCXX_COMPILER=<c++>
#         [-DOPTIONS=<-D...;-D...>] -P ConfigureTwice.cmake
# Two kinds of lines may differ, as no command reads them: the files CMake read
# (the first configure also reads its compiler detection), which only decide
# when ninja configures again; and the Windows debug-file variables the first
# configure writes, while no rule of this platform names them.
foreach(_required SOURCE_DIR SCRATCH_DIR C_COMPILER CXX_COMPILER)
  if(NOT ${_required})
    message(FATAL_ERROR "ConfigureTwice.cmake needs -D${_required}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${SCRATCH_DIR}")
function(configure_scratch _copy)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${SCRATCH_DIR}" -G Ninja
      "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" ${OPTIONS}
    RESULT_VARIABLE _status OUTPUT_QUIET ERROR_VARIABLE _errors)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "configuring ${SCRATCH_DIR} failed:\n${_errors}")
  endif()
  file(COPY_FILE "${SCRATCH_DIR}/build.ninja" "${_copy}")
endfunction()
configure_scratch("${SCRATCH_DIR}/build.ninja.first")
configure_scratch("${SCRATCH_DIR}/build.ninja.second")

file(READ "${SCRATCH_DIR}/CMakeFiles/rules.ninja" _rules)
set(_ignored "\nbuild build\\.ninja: RERUN_CMAKE [^\n]*" "\nbuild [^\n]*CMakeCache\\.txt[^\n]*: phony")
if(NOT _rules MATCHES "PDB")
  list(APPEND _ignored "\n  TARGET_(COMPILE_)?PDB = [^\n]*")
endif()
foreach(_which first second)
  file(READ "${SCRATCH_DIR}/build.ninja.${_which}" _text)
  foreach(_pattern IN LISTS _ignored)
    string(REGEX REPLACE "${_pattern}" "" _text "${_text}")
  endforeach()
  file(WRITE "${SCRATCH_DIR}/build.ninja.${_which}.compared" "${_text}")
  set(_${_which} "${_text}")
endforeach()
if(NOT _first STREQUAL _second)
  execute_process(COMMAND diff "${SCRATCH_DIR}/build.ninja.first.compared" "${SCRATCH_DIR}/build.ninja.second.compared"
    OUTPUT_VARIABLE _diff)
  string(SUBSTRING "${_diff}" 0 4000 _diff)
  message(FATAL_ERROR "the second configure changed build.ninja:\n${_diff}")
endif()
file(REMOVE_RECURSE "${SCRATCH_DIR}")
message(STATUS "the second configure gave the same build.ninja")
