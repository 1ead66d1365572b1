# Holds the sources under SOURCE_DIR/src to the table of Layers.cmake: every
# file belongs to one library folder (src/main.cpp excepted), a file includes
# headers of its own library and of the libraries it may use only, and every
# library the table names as used by a library with files is included by one
# of them (a use no file makes is a stale line of the table).
# Fails listing every offending line; touches STAMP (when given) on success.
#   cmake -DSOURCE_DIR=... [-DSTAMP=...] -P CheckIncludes.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckIncludes: SOURCE_DIR is required")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

set(src ${SOURCE_DIR}/src)
set(faults "")
set(libraries_with_files "")

# The library that owns a path relative to src/ (the longest folder that is a
# prefix of it), or "" for none.
function(owner path out)
  set(best "")
  set(best_length 0)
  foreach(lib ${DV_LIBRARIES})
    set(dir ${DV_DIR_${lib}})
    string(LENGTH "${dir}" length)
    string(FIND "${path}" "${dir}/" at)
    if(at EQUAL 0 AND length GREATER best_length)
      set(best ${lib})
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${src}
  ${src}/*.h ${src}/*.hpp ${src}/*.c ${src}/*.cpp ${src}/*.inc)
list(SORT files)
foreach(file ${files})
  if(file STREQUAL "main.cpp")
    continue()
  endif()
  owner("${file}" lib)
  if(lib STREQUAL "")
    list(APPEND faults "src/${file}: lies in no library folder (see cmake/Layers.cmake)")
    continue()
  endif()
  list(APPEND libraries_with_files ${lib})
  file(STRINGS ${src}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    # A header without a folder sits beside the file.
    if(NOT header MATCHES "/")
      continue()
    endif()
    owner("${header}" used)
    if(used STREQUAL "")
      string(REGEX REPLACE "/.*" "" top "${header}")
      if(IS_DIRECTORY ${src}/${top})
        list(APPEND faults "src/${file}: includes \"${header}\", which lies in no library folder")
      endif()
    elseif(NOT used STREQUAL lib AND NOT used IN_LIST DV_REACH_${lib})
      list(APPEND faults "src/${file}: includes \"${header}\" of ${used}, which ${lib} may not use")
    elseif(NOT used STREQUAL lib)
      list(APPEND made_${lib} ${used})
    endif()
  endforeach()
endforeach()

# Every use the table allows a library with files is made by one of them.
list(REMOVE_DUPLICATES libraries_with_files)
foreach(lib ${DV_LIBRARIES})
  if(NOT lib IN_LIST libraries_with_files)
    continue()
  endif()
  foreach(use ${DV_USES_${lib}})
    if(NOT use IN_LIST made_${lib})
      list(APPEND faults "cmake/Layers.cmake: ${lib} may use ${use}, but no file of ${lib} includes a header of it")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Include rules broken:\n  ${text}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
