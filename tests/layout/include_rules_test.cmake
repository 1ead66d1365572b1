# Runs cmake/CheckIncludes.cmake over small trees made here and checks what it
# reports: the include rules of cmake/Layers.cmake must catch a library that
# reaches up or sideways, a file that lies in no library, and a use the table
# allows that no file makes.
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
# Records `message` as a failure unless the condition (the rest of the
# arguments, as if() reads them) holds.
macro(expect message)
  if(NOT (${ARGN}))
    string(APPEND failures "\n  ${message}")
  endif()
endmacro()

# A tree that keeps the rules: own headers, headers beside the file, a lower
# library directly and through another, outside headers, src/main.cpp; each
# library with files makes every use the table allows it, and libraries
# without files (here most of them) are not held to theirs.
put(good/src/main.cpp "#include \"windows/w.h\"\n")
put(good/src/platform/base/vb.h "#pragma once\n")
put(good/src/platform/draw/gdi.h "#pragma once\n#include <cairo.h>\n#include \"platform/base/vb.h\"\n")
put(good/src/image/surface.cpp "#include \"image/surface.h\"\n#include \"platform/draw/gdi.h\"\n#include \"platform/base/vb.h\"\n")
put(good/src/image/decode.cpp "#include \"platform/pictureio/imageio.h\"\n")
put(good/src/codecs/reader.cpp "#include \"image/surface.h\"\n#include \"platform/base/vb.h\"\n  #  include \"platform/ports/ui.h\"\n#include \"table.inc\"\n")
put(good/src/codecs/table.inc "0, 1\n")
run(good result text)
expect("a tree that keeps the rules was refused: ${text}" result EQUAL 0)
expect("the stamp was not written for a tree that keeps the rules" EXISTS ${WORK}/good.stamp)

# A tree that breaks them in each way, beside lines that keep them.
put(bad/src/image/load.cpp "#include \"image/surface.h\"\n#include \"codecs/reader.h\"\n")
put(bad/src/image/drop.cpp "#include \"platform/toolkit/toolkit_gtk.h\"\n")
put(bad/src/platform/base/files.cpp "#include \"platform/draw/gdi.h\"\n")
put(bad/src/platform/stray.cpp "// forgotten on the old floor\n")
put(bad/src/effects/blur.cpp "#include \"platform/stray.h\"\n#include \"platform/pictureio/imageio.h\"\n")
run(bad result text)
expect("a tree that breaks the rules passed" NOT result EQUAL 0)
expect("the stamp was written for a tree that breaks the rules" NOT EXISTS ${WORK}/bad.stamp)
foreach(fault
    "src/image/load.cpp: includes \"codecs/reader.h\" of codecs, which image may not use"
    "src/image/drop.cpp: includes \"platform/toolkit/toolkit_gtk.h\" of toolkit, which image may not use"
    "src/platform/base/files.cpp: includes \"platform/draw/gdi.h\" of draw, which base may not use"
    "src/platform/stray.cpp: lies in no library folder"
    "src/effects/blur.cpp: includes \"platform/stray.h\", which lies in no library folder"
    "cmake/Layers.cmake: effects may use ports, but no file of effects includes a header of it")
  string(FIND "${text}" "${fault}" at)
  expect("not reported: ${fault}" NOT at EQUAL -1)
endforeach()
foreach(allowed "surface.h\" of" "imageio.h\" of" "effects may use pictureio" "base may use")
  string(FIND "${text}" "${allowed}" at)
  expect("reported although allowed: ${allowed}" at EQUAL -1)
endforeach()

if(failures)
  message(FATAL_ERROR "include rules:${failures}\n--- checker output of the bad tree:\n${text}")
endif()
