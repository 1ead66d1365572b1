# Makes DESTINATION a copy of the folder SOURCE: every file of SOURCE (its
# subfolders too) copied, every file and folder that SOURCE does not hold
# removed; then touches STAMP.
#   cmake -DSOURCE=... -DDESTINATION=... -DSTAMP=... -P MirrorFolder.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE OR NOT DESTINATION OR NOT STAMP)
  message(FATAL_ERROR "MirrorFolder: SOURCE, DESTINATION and STAMP are required")
endif()
if(NOT IS_DIRECTORY "${SOURCE}")
  message(FATAL_ERROR "MirrorFolder: ${SOURCE} is no folder")
endif()

file(GLOB_RECURSE wanted LIST_DIRECTORIES true RELATIVE "${SOURCE}" "${SOURCE}/*")
file(MAKE_DIRECTORY "${DESTINATION}")
file(GLOB_RECURSE present LIST_DIRECTORIES true RELATIVE "${DESTINATION}" "${DESTINATION}/*")

# What the source no longer holds, or holds as a file where the copy has a
# folder (or the other way round), goes.
foreach(entry IN LISTS present)
  set(there "${DESTINATION}/${entry}")
  if(NOT EXISTS "${there}" AND NOT IS_SYMLINK "${there}")
    continue()  # gone with its folder
  endif()
  set(keep FALSE)
  if(entry IN_LIST wanted)
    if(IS_DIRECTORY "${SOURCE}/${entry}")
      if(IS_DIRECTORY "${there}" AND NOT IS_SYMLINK "${there}")
        set(keep TRUE)
      endif()
    elseif(NOT IS_DIRECTORY "${there}")
      set(keep TRUE)
    endif()
  endif()
  if(NOT keep)
    file(REMOVE_RECURSE "${there}")
  endif()
endforeach()

# A folder comes before the entries below it in the sorted list.
list(SORT wanted)
foreach(entry IN LISTS wanted)
  if(IS_DIRECTORY "${SOURCE}/${entry}")
    file(MAKE_DIRECTORY "${DESTINATION}/${entry}")
  else()
    file(COPY_FILE "${SOURCE}/${entry}" "${DESTINATION}/${entry}")
  endif()
endforeach()
file(TOUCH "${STAMP}")
