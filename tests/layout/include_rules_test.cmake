# Runs cmake/CheckIncludes.cmake over small trees made here and checks what it
# reports: the include rules of cmake/Layers.cmake must catch a library that
# reaches up or sideways, and a file that lies in no library.
#   cmake -DCHECKER=.../CheckIncludes.cmake -DWORK=<scratch folder> -P include_rules_test.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})

function(put path text)
  get_filename_component(dir ${WORK}/${path} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${WORK}/${path} "${text}")
endfunction()

function(run tree out_result out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK}/${tree} -DSTAMP=${WORK}/${tree}.stamp -P ${CHECKER}
                  RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

set(failures "")
function(expect condition message)
  if(NOT ${condition})
    set(failures "${failures}\n  ${message}" PARENT_SCOPE)
  endif()
endfunction()

# A tree that keeps the rules: own headers, headers beside the file, a lower
# library directly and through another, outside headers, src/main.cpp.
put(good/src/main.cpp "#include \"windows/w.h\"\n")
put(good/src/platform/base/vb.h "#pragma once\n")
put(good/src/platform/draw/gdi.h "#include \"platform/base/vb.h\"\n")
put(good/src/image/surface.cpp "#include \"image/surface.h\"\n#include \"platform/draw/gdi.h\"\n  #  include \"platform/ports/ui.h\"\n#include <cairo.h>\n")
put(good/src/codecs/reader.cpp "#include \"image/surface.h\"\n#include \"platform/base/vb.h\"\n#include \"table.inc\"\n")
put(good/src/codecs/table.inc "0, 1\n")
run(good result text)
if(result EQUAL 0)
  set(ok TRUE)
else()
  set(ok FALSE)
endif()
expect(ok "a tree that keeps the rules was refused: ${text}")
if(EXISTS ${WORK}/good.stamp)
  set(ok TRUE)
else()
  set(ok FALSE)
endif()
expect(ok "the stamp was not written for a tree that keeps the rules")

# A tree that breaks them in each way, beside lines that keep them.
put(bad/src/image/load.cpp "#include \"image/surface.h\"\n#include \"codecs/reader.h\"\n")
put(bad/src/image/drop.cpp "#include \"platform/toolkit/toolkit_gtk.h\"\n")
put(bad/src/platform/base/files.cpp "#include \"platform/draw/gdi.h\"\n")
put(bad/src/platform/stray.cpp "// forgotten on the old floor\n")
put(bad/src/effects/blur.cpp "#include \"platform/stray.h\"\n#include \"platform/toolkit/toolkit_gtk.h\"\n")
run(bad result text)
if(result EQUAL 0)
  set(ok FALSE)
else()
  set(ok TRUE)
endif()
expect(ok "a tree that breaks the rules passed")
if(EXISTS ${WORK}/bad.stamp)
  set(ok FALSE)
else()
  set(ok TRUE)
endif()
expect(ok "the stamp was written for a tree that breaks the rules")
foreach(fault
    "src/image/load.cpp: includes \"codecs/reader.h\" of codecs, which image may not use"
    "src/image/drop.cpp: includes \"platform/toolkit/toolkit_gtk.h\" of toolkit, which image may not use"
    "src/platform/base/files.cpp: includes \"platform/draw/gdi.h\" of draw, which base may not use"
    "src/platform/stray.cpp: lies in no library folder"
    "src/effects/blur.cpp: includes \"platform/stray.h\", which lies in no library folder")
  string(FIND "${text}" "${fault}" at)
  if(at EQUAL -1)
    set(ok FALSE)
  else()
    set(ok TRUE)
  endif()
  expect(ok "not reported: ${fault}")
endforeach()
foreach(allowed "surface.h\" of" "toolkit_gtk.h\" of toolkit, which effects")
  string(FIND "${text}" "${allowed}" at)
  if(at EQUAL -1)
    set(ok TRUE)
  else()
    set(ok FALSE)
  endif()
  expect(ok "reported although allowed: ${allowed}")
endforeach()

if(failures)
  message(FATAL_ERROR "include rules:${failures}\n--- checker output of the bad tree:\n${text}")
endif()
