# cmake -DINPUT=<UnicodeData.txt> -DOUTPUT=<file.inc> -P GenerateUpperCaseTable.cmake
# Writes the simple uppercase mappings (field 12 of the Unicode character database)
# of the Basic Multilingual Plane as C++ initializers "{0x0061, 0x0041}," in code
# point order, for a table searched by code unit.
# Code point, then eleven fields, then the uppercase mapping (CMake's regular
# expressions have no counted repetition).
string(REPEAT "[^;]*;" 11 _skipped)
file(STRINGS "${INPUT}" _lines REGEX "^[0-9A-F]+;${_skipped}[0-9A-F]+;")
set(_table "// Generated from ${INPUT} by GenerateUpperCaseTable.cmake; do not edit.\n")
set(_count 0)
foreach(_line IN LISTS _lines)
  string(REGEX MATCH "^([0-9A-F]+);${_skipped}([0-9A-F]+);" _match "${_line}")
  set(_from "${CMAKE_MATCH_1}")
  set(_to "${CMAKE_MATCH_2}")
  string(LENGTH "${_from}" _fromLength)
  string(LENGTH "${_to}" _toLength)
  if(_fromLength LESS_EQUAL 4 AND _toLength LESS_EQUAL 4)
    string(APPEND _table "{0x${_from}, 0x${_to}},\n")
    math(EXPR _count "${_count} + 1")
  endif()
endforeach()
if(_count LESS 1000)
  message(FATAL_ERROR "${INPUT} gave only ${_count} uppercase mappings")
endif()
file(WRITE "${OUTPUT}.new" "${_table}")
configure_file("${OUTPUT}.new" "${OUTPUT}" COPYONLY)
