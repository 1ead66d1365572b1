# The product libraries and who may use whom, read by the top CMakeLists.txt
# (which links by it) and by CheckIncludes.cmake (which holds every source
# file to it at each build).
#
# DV_LIBRARIES lists the libraries lowest first. Library <lib> is built from
# the files under src/${DV_DIR_<lib>}/ and uses only the libraries named in
# DV_USES_<lib>, and what those use in turn: it links them, and its files
# include headers of no other folder of src/. A library may name only
# libraries listed before it, so no two libraries can use each other, and it
# names only libraries that one of its files includes a header of, so the
# table says what the code uses.
set(DV_LIBRARIES ports base draw pictureio toolkit desktop image codecs effects controls listcontrol engine app windows)

# Headless interfaces the libraries call and the program fills (dialogs, wait
# cursor, settings reads): no dependency at all.
set(DV_DIR_ports platform/ports)
set(DV_USES_ports "")
# Small services: numeric conventions, files, paths and temporary files,
# random numbers, program resources, texts.
set(DV_DIR_base platform/base)
set(DV_USES_base "")
# Bitmaps and device contexts, text on Cairo and Pango, the picture box model,
# system colours; a bitmap's byte limit is the picture admission's (base).
set(DV_DIR_draw platform/draw)
set(DV_USES_draw base)
# The platform picture decoders and encoders, picture objects, clipboard and drop data.
set(DV_DIR_pictureio platform/pictureio)
set(DV_USES_pictureio draw base)
# The window toolkit on GTK.
set(DV_DIR_toolkit platform/toolkit)
set(DV_USES_toolkit draw base ports)
# Desktop services beside the windows: sound and camera streams on
# GStreamer, global key grabs on X11, the embedded web view on WebKitGTK.
set(DV_DIR_desktop platform/desktop)
set(DV_USES_desktop "")
# The image surface core: it knows no reader or writer and no window.
set(DV_DIR_image image)
set(DV_USES_image pictureio draw base)
# Readers and writers, and the surface's members that pick one.
set(DV_DIR_codecs codecs)
set(DV_USES_codecs image ports)
# Pixel effects and drawing primitives on bitmaps; long work lets the windows
# answer through the event pump of the ports.
set(DV_DIR_effects effects)
set(DV_USES_effects pictureio ports)
set(DV_DIR_controls controls)
set(DV_USES_controls toolkit)
set(DV_DIR_listcontrol listcontrol)
set(DV_USES_listcontrol controls pictureio)
set(DV_DIR_engine engine)
set(DV_USES_engine effects codecs image listcontrol)
set(DV_DIR_app app)
set(DV_USES_app listcontrol toolkit)
set(DV_DIR_windows windows)
set(DV_USES_windows app engine controls desktop)

# DV_REACH_<lib>: every library <lib> may use, directly or through another.
set(_dv_seen "")
foreach(_dv_lib ${DV_LIBRARIES})
  set(_dv_reach "")
  foreach(_dv_use ${DV_USES_${_dv_lib}})
    if(NOT _dv_use IN_LIST _dv_seen)
      message(FATAL_ERROR "Layers.cmake: ${_dv_lib} uses ${_dv_use}, which is not listed before it")
    endif()
    list(APPEND _dv_reach ${_dv_use} ${DV_REACH_${_dv_use}})
  endforeach()
  list(REMOVE_DUPLICATES _dv_reach)
  set(DV_REACH_${_dv_lib} ${_dv_reach})
  list(APPEND _dv_seen ${_dv_lib})
endforeach()
