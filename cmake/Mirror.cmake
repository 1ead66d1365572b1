# deverovu_mirror_folder(TARGET SOURCE DESTINATION): a target, built with
# everything, that keeps the folder DESTINATION a copy of the folder SOURCE
# (MirrorFolder.cmake beside this file: files copied, what SOURCE does not
# hold removed). It runs again when a file of SOURCE changes, when a copy is
# missing, and when SOURCE gains or loses a file: the build then configures
# again, which rewrites the list of files the copy depends on.
function(deverovu_mirror_folder target source destination)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE "${source}" "${source}/*")
  list(SORT files)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}.files")
  string(JOIN "\n" content ${files})
  set(old "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE "${list_file}" "${content}")
  endif()
  set(inputs "")
  set(copies "")
  foreach(f IN LISTS files)
    list(APPEND inputs "${source}/${f}")
    list(APPEND copies "${destination}/${f}")
  endforeach()
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp")
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MirrorFolder.cmake")
  add_custom_command(OUTPUT "${stamp}" ${copies}
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${source}" "-DDESTINATION=${destination}" "-DSTAMP=${stamp}" -P "${script}"
    DEPENDS ${inputs} "${list_file}" "${script}"
    COMMENT "Copying ${source} to ${destination}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${stamp}")
endfunction()
