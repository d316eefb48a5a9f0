# Fails when a file of a layer includes a header from a layer it may not use:
# each folder below may include only from the folders listed for it.
# Run as a test: cmake -DROOT=<source folder> -P CheckLayers.cmake
cmake_policy(VERSION 3.25)
set(allowed_framework framework)
set(allowed_codegen framework codegen)
set(allowed_mips framework codegen mips)
set(allowed_gs framework gs)
# Some folders inside ps2/ are layers of their own: the disc images below the
# IOP, whose disc device and modules read them, the IPU over the framework,
# and the vector units over the CPU core.
set(allowed_ps2/disc framework ps2/disc)
set(allowed_ps2/ipu framework ps2/ipu)
set(allowed_iop framework codegen mips ps2/disc iop)
set(allowed_ps2/vu framework codegen mips ps2/vu)
set(allowed_ps2 framework codegen mips gs ps2/disc iop ps2 ps2/ipu ps2/vu)
# The save formats sit on the framework alone, below the front end's windows.
set(allowed_ui_win32/saves framework ui_win32/saves)
set(layers framework codegen mips gs ps2/disc iop ps2 ps2/ipu ps2/vu ui_win32/saves)
set(sublayers ps2/disc ps2/ipu ps2/vu ui_win32/saves)
set(all_folders framework codegen mips gs ps2/disc iop ps2 ps2/ipu ps2/vu ui_win32 ui_win32/saves tests resources bench)

set(failures "")
foreach(layer ${layers})
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
  # A sublayer's files answer to its own rule.
  foreach(sublayer ${sublayers})
    if(NOT layer STREQUAL sublayer)
      list(FILTER files EXCLUDE REGEX "^${sublayer}/")
    endif()
  endforeach()
  foreach(file ${files})
    file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
      string(REGEX MATCH "^[^/]+" folder "${included}")
      foreach(sublayer ${sublayers})
        if(included MATCHES "^${sublayer}/")
          set(folder ${sublayer})
        endif()
      endforeach()
      if(NOT folder IN_LIST all_folders)
        # A header beside the file or a generated one, not another layer's.
        continue()
      endif()
      if(NOT folder IN_LIST allowed_${layer})
        string(APPEND failures "  ${file}: ${included}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes from a layer above:\n${failures}")
endif()
message(STATUS "Every layer includes only from the layers below it.")
