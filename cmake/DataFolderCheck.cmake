# Run by the install (cmake/DataFolder.cmake): whether the way compiled
# into the program, DEVEROVU_DATA_FROM_PROGRAM, leads from the folder the
# install puts the program in (DEVEROVU_BINDIR) to the one it puts the data
# in (DEVEROVU_DATADIR/deverovu), under the prefix it installs to now, as
# the program will take it (".." steps by name). The places are those after
# DESTDIR staging. A warning names both when it does not.
set(_dv_bin "${DEVEROVU_BINDIR}")
if(NOT IS_ABSOLUTE "${_dv_bin}")
  set(_dv_bin "${CMAKE_INSTALL_PREFIX}/${_dv_bin}")
endif()
set(_dv_data "${DEVEROVU_DATADIR}/deverovu")
if(NOT IS_ABSOLUTE "${_dv_data}")
  set(_dv_data "${CMAKE_INSTALL_PREFIX}/${_dv_data}")
endif()
set(_dv_found "${DEVEROVU_DATA_FROM_PROGRAM}")
if(NOT IS_ABSOLUTE "${_dv_found}")
  set(_dv_found "${_dv_bin}/${_dv_found}")
endif()
cmake_path(NORMAL_PATH _dv_bin)
cmake_path(NORMAL_PATH _dv_data)
cmake_path(NORMAL_PATH _dv_found)
if(NOT _dv_found STREQUAL _dv_data)
  message(WARNING "The program installed in ${_dv_bin} will look for its data in ${_dv_found}, "
                  "but the data is installed in ${_dv_data}: the install prefix (${CMAKE_INSTALL_PREFIX}) "
                  "is not the one the build was configured with, and the program's folder "
                  "(CMAKE_INSTALL_BINDIR ${DEVEROVU_BINDIR}) does not follow it. "
                  "Configure with -DCMAKE_INSTALL_PREFIX=${CMAKE_INSTALL_PREFIX} to install there.")
endif()
