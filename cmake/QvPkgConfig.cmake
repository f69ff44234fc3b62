# qv_pkg_config_stable_includes(<imported target>)
# Keeps the include folders of a pkg-config imported target in one form on
# every configure. A package may give a folder as "-isystem <folder>"
# (krb5-gssapi does); FindPkgConfig (cmake 3.25) moves it from the compile
# options to the include folders only on the configure that runs pkg-config,
# and leaves it among the compile options on every later one, which reads the
# cache: each compile command then changes and ninja rebuilds everything that
# uses the target. This moves such folders to the include folders always,
# where the first configure put them (an imported target's include folders are
# system folders, so the compiler still gets "-isystem").
function(qv_pkg_config_stable_includes _target)
  get_target_property(_options ${_target} INTERFACE_COMPILE_OPTIONS)
  if(NOT _options)
    return()
  endif()
  get_target_property(_includes ${_target} INTERFACE_INCLUDE_DIRECTORIES)
  if(NOT _includes)
    set(_includes "")
  endif()
  set(_kept_options "")
  set(_next_is_folder FALSE)
  foreach(_option IN LISTS _options)
    if(_next_is_folder)
      set(_next_is_folder FALSE)
      list(APPEND _includes "${_option}")
    elseif(_option STREQUAL "-isystem")
      set(_next_is_folder TRUE)
    elseif(_option MATCHES "^-isystem(.+)$")
      list(APPEND _includes "${CMAKE_MATCH_1}")
    else()
      list(APPEND _kept_options "${_option}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _includes)
  set_target_properties(${_target} PROPERTIES
    INTERFACE_COMPILE_OPTIONS "${_kept_options}"
    INTERFACE_INCLUDE_DIRECTORIES "${_includes}")
endfunction()
