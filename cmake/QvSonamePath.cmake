# qv_soname_path(<variable> <library files> <name>)
# The full path by which a program loads a system library itself (dlopen)
# instead of linking it: among the library files of a link (a pkg-config
# module's <prefix>_LINK_LIBRARIES), the one of lib<name>, followed to the
# real file, whose folder then holds the library's soname
# ("libgssapi_krb5.so.2"): the file that the dynamic loader would have mapped,
# and that every later version of the package with the same ABI keeps.
function(qv_soname_path _out _files _name)
  set(_file "")
  foreach(_candidate IN LISTS _files)
    get_filename_component(_candidate_name "${_candidate}" NAME)
    if(_candidate_name MATCHES "^lib${_name}\\.so")
      set(_file "${_candidate}")
    endif()
  endforeach()
  if(NOT _file)
    message(FATAL_ERROR "No lib${_name} among: ${_files}")
  endif()
  get_filename_component(_real "${_file}" REALPATH)
  execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${_real}" OUTPUT_VARIABLE _headers RESULT_VARIABLE _status
                  ERROR_QUIET)
  if(NOT _status EQUAL 0 OR NOT _headers MATCHES "SONAME +([^ \t\r\n]+)")
    message(FATAL_ERROR "No soname read from ${_real} with ${CMAKE_OBJDUMP}")
  endif()
  get_filename_component(_folder "${_real}" DIRECTORY)
  set(_path "${_folder}/${CMAKE_MATCH_1}")
  if(NOT EXISTS "${_path}")
    message(FATAL_ERROR "${_path} (the soname of ${_real}) does not exist")
  endif()
  set(${_out} "${_path}" PARENT_SCOPE)
endfunction()
