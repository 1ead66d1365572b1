# deverovu_install_data(TARGET FOLDER...): installs each FOLDER into the
# program's data folder, <CMAKE_INSTALL_DATADIR>/deverovu, and compiles into
# TARGET, as DEVEROVU_DATA_FROM_PROGRAM, the way from the installed
# program's folder (CMAKE_INSTALL_BINDIR) to that data folder:
# - both relative to the prefix, as usual: the relative path between the
#   two places the install makes of them under the prefix configured, each
#   with its ".." steps taken by name as the install takes them
#   ("../share/deverovu"; a BINDIR of "../bin" under /usr/local puts the
#   program in /usr/bin and the data in /usr/local/share/deverovu:
#   "../local/share/deverovu"), so that the program finds its data under any
#   prefix it is installed to (cmake --install --prefix) and where DESTDIR
#   stages it; a folder that climbs out of the prefix ties the way to the
#   prefix's last folders, which another prefix must share;
# - an absolute CMAKE_INSTALL_DATADIR ("/opt/dvdata") is a fixed place: its
#   absolute path, whatever the prefix;
# - an absolute CMAKE_INSTALL_BINDIR puts the program at a fixed place,
#   outside the prefix, whose own place tells no prefix: the data folder
#   under the prefix configured, absolute.
# The install checks that the way leads from where it puts the program to
# where it puts the data under the prefix it installs to, and warns when it
# does not (another prefix, for a program at a fixed place or one that
# climbs out of the prefix): that program would not find the data.
include(GNUInstallDirs)
function(deverovu_install_data target)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_DATADIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    set(path "${CMAKE_INSTALL_FULL_DATADIR}/deverovu")
  else()
    set(bin "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}")
    set(data "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/deverovu")
    cmake_path(NORMAL_PATH bin)
    cmake_path(NORMAL_PATH data)
    file(RELATIVE_PATH path "${bin}" "${data}")
  endif()
  cmake_path(NORMAL_PATH path)
  target_compile_definitions(${target} PRIVATE DEVEROVU_DATA_FROM_PROGRAM="${path}")
  install(CODE "set(DEVEROVU_BINDIR [==[${CMAKE_INSTALL_BINDIR}]==])
set(DEVEROVU_DATADIR [==[${CMAKE_INSTALL_DATADIR}]==])
set(DEVEROVU_DATA_FROM_PROGRAM [==[${path}]==])
include([==[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/DataFolderCheck.cmake]==])")
  install(DIRECTORY ${ARGN} DESTINATION "${CMAKE_INSTALL_DATADIR}/deverovu")
endfunction()
