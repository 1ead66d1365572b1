# deverovu_install_data(TARGET FOLDER...): installs each FOLDER into the
# program's data folder, <CMAKE_INSTALL_DATADIR>/deverovu, and compiles into
# TARGET, as DEVEROVU_DATA_FROM_PROGRAM, the way from the installed
# program's folder (CMAKE_INSTALL_BINDIR) to that data folder:
# - both relative to the prefix, as usual: the relative path between them
#   ("../share/deverovu"), so that the program finds its data under any
#   prefix it is installed to (cmake --install --prefix) and where DESTDIR
#   stages it;
# - an absolute CMAKE_INSTALL_DATADIR ("/opt/dvdata") is a fixed place: its
#   absolute path, whatever the prefix;
# - an absolute CMAKE_INSTALL_BINDIR puts the program at a fixed place,
#   outside the prefix, whose own place tells no prefix: the data folder
#   under the prefix configured, absolute.
include(GNUInstallDirs)
function(deverovu_install_data target)
  install(DIRECTORY ${ARGN} DESTINATION "${CMAKE_INSTALL_DATADIR}/deverovu")
  if(IS_ABSOLUTE "${CMAKE_INSTALL_DATADIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    set(path "${CMAKE_INSTALL_FULL_DATADIR}/deverovu")
  else()
    file(RELATIVE_PATH path "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_DATADIR}/deverovu")
  endif()
  cmake_path(NORMAL_PATH path)
  target_compile_definitions(${target} PRIVATE DEVEROVU_DATA_FROM_PROGRAM="${path}")
endfunction()
