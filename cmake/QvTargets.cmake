# qv_add_library(NAME <target> DIR <folder> [DEPS <targets...>] [EXCLUDE <regex>])
# Builds every .cpp under the folder into one static library (but the main.cpp
# of a program in an app/, worker/ or training/ folder, and the files whose
# path matches EXCLUDE: a part built on its own); a folder with no
# sources yet gives an INTERFACE library so that the link order stays in place.
# The project root is the include root: #include "runtime/Shared/Code/QvResult.h".
function(qv_add_library)
  cmake_parse_arguments(QV "" "NAME;DIR;EXCLUDE" "DEPS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${QV_DIR}/*.cpp" "${QV_DIR}/*.c")
  list(FILTER _sources EXCLUDE REGEX "/(app|worker|training)/main\\.cpp$")
  if(QV_EXCLUDE)
    list(FILTER _sources EXCLUDE REGEX "${QV_EXCLUDE}")
  endif()
  if(_sources)
    add_library(${QV_NAME} STATIC ${_sources})
    target_include_directories(${QV_NAME} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${QV_NAME} PUBLIC ${QV_DEPS})
  else()
    add_library(${QV_NAME} INTERFACE)
    target_include_directories(${QV_NAME} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${QV_NAME} INTERFACE ${QV_DEPS})
  endif()
endfunction()
