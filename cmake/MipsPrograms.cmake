# Guest programs for tests, assembled from source at build time with
# Debian's mipsel binutils and embedded as word arrays (so that no fixture
# path has to be found at run time, under Wine neither).
find_program(MIPSEL_AS mipsel-linux-gnu-as REQUIRED)
find_program(MIPSEL_LD mipsel-linux-gnu-ld REQUIRED)
find_program(MIPSEL_OBJCOPY mipsel-linux-gnu-objcopy REQUIRED)
find_program(MIPSEL_NM mipsel-linux-gnu-nm REQUIRED)

# tarvex_mips_program(<target> NAME <array name> SOURCE <file.s>
#                     [EE | IOP] [UNLINKED] [ADDRESS <load address>]
#                     [SYMBOLS name=value ...] [DEPENDS files...])
# Links the program with its text at ADDRESS (default 0x1000) and its data
# at ADDRESS + 0x8000, and makes the header <array name>.h in the target's
# fixture folder: `<array name>[]` holds the image from ADDRESS on,
# `<array name>_ADDRESS` its address and `<array name>_<symbol>` the address
# of every global symbol. EE programs use -march=r5900 -mabi=eabi, IOP ones
# -march=r3000. UNLINKED takes the text of the object as it is.
function(tarvex_mips_program target)
  cmake_parse_arguments(P "EE;IOP;UNLINKED" "NAME;SOURCE;ADDRESS" "SYMBOLS;DEPENDS" ${ARGN})
  if(NOT P_ADDRESS)
    set(P_ADDRESS 0x1000)
  endif()
  if(P_IOP)
    set(arch -march=r3000)
  else()
    set(arch -march=r5900 -mabi=eabi)
  endif()
  set(symbols "")
  foreach(symbol ${P_SYMBOLS})
    list(APPEND symbols --defsym ${symbol})
  endforeach()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
  file(MAKE_DIRECTORY ${dir})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${P_SOURCE})
  get_filename_component(source_dir ${source} DIRECTORY)
  if(P_UNLINKED)
    set(link_command ${CMAKE_COMMAND} -E copy ${P_NAME}.o ${P_NAME}.elf)
    set(sections -j .text)
  else()
    math(EXPR data_address "${P_ADDRESS} + 0x8000" OUTPUT_FORMAT HEXADECIMAL)
    set(link_command ${MIPSEL_LD} -EL -e ${P_ADDRESS} -Ttext=${P_ADDRESS} -Tdata=${data_address}
      -o ${P_NAME}.elf ${P_NAME}.o)
    set(sections -j .text -j .data)
  endif()
  add_custom_command(
    OUTPUT ${dir}/${P_NAME}.h
    COMMAND ${MIPSEL_AS} ${arch} -I ${source_dir} ${symbols} -o ${P_NAME}.o ${source}
    COMMAND ${link_command}
    COMMAND ${MIPSEL_OBJCOPY} -O binary ${sections} ${P_NAME}.elf ${P_NAME}.bin
    COMMAND ${MIPSEL_NM} -g ${P_NAME}.elf > ${P_NAME}.sym
    COMMAND ${CMAKE_COMMAND} -DINPUT=${P_NAME}.bin -DOUTPUT=${P_NAME}.h -DNAME=${P_NAME} -DADDRESS=${P_ADDRESS}
      -DSYMBOLS=${P_NAME}.sym -P ${CMAKE_SOURCE_DIR}/cmake/EmbedWords.cmake
    DEPENDS ${source} ${P_DEPENDS} ${CMAKE_SOURCE_DIR}/cmake/EmbedWords.cmake
    WORKING_DIRECTORY ${dir}
    COMMENT "Assembling ${P_NAME}"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/${P_NAME}.h)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

find_program(MIPSEL_GCC mipsel-linux-gnu-gcc REQUIRED)

# tarvex_mips_c_program(<target> NAME <array name> SOURCE <file.c> [IOP] [ADDRESS <address>])
# A freestanding EE program in C (entry _start), linked at ADDRESS (default
# 0x00100000); the header holds its loadable image from ADDRESS on, its
# address and its global symbols, as for tarvex_mips_program. IOP builds it
# for the IOP's processor instead (-march=r3000, no FPU).
function(tarvex_mips_c_program target)
  cmake_parse_arguments(P "IOP" "NAME;SOURCE;ADDRESS" "" ${ARGN})
  if(NOT P_ADDRESS)
    set(P_ADDRESS 0x00100000)
  endif()
  if(P_IOP)
    set(arch -march=r3000 -msoft-float)
  else()
    set(arch -march=r5900 -msingle-float)
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
  file(MAKE_DIRECTORY ${dir})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${P_SOURCE})
  add_custom_command(
    OUTPUT ${dir}/${P_NAME}.h
    COMMAND ${MIPSEL_GCC} ${arch} -O2 -ffreestanding -nostdlib -mno-check-zero-division -fno-pic
      -mno-abicalls -G0 -static -no-pie
      -Wl,-Ttext=${P_ADDRESS} -Wl,-e,_start -Wl,--build-id=none -o ${P_NAME}.elf ${source}
    COMMAND ${MIPSEL_OBJCOPY} -O binary -R .MIPS.abiflags -R .reginfo ${P_NAME}.elf ${P_NAME}.bin
    COMMAND ${MIPSEL_NM} -g ${P_NAME}.elf > ${P_NAME}.sym
    COMMAND ${CMAKE_COMMAND} -DINPUT=${P_NAME}.bin -DOUTPUT=${P_NAME}.h -DNAME=${P_NAME} -DADDRESS=${P_ADDRESS}
      -DSYMBOLS=${P_NAME}.sym -P ${CMAKE_SOURCE_DIR}/cmake/EmbedWords.cmake
    DEPENDS ${source} ${CMAKE_SOURCE_DIR}/cmake/EmbedWords.cmake
    WORKING_DIRECTORY ${dir}
    COMMENT "Compiling ${P_NAME}"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/${P_NAME}.h)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

# tarvex_mips_c_image(<target> NAME <name> SOURCE <file.c> [PARTS <n>])
# A freestanding EE program in C built as the console's own compiler lays
# programs out (EABI with 32-bit longs: ADDIU SP frames, SD RA), compiled
# PARTS times (default 1) with -DPART=0 .. n-1, each in its own step so that
# the parts build in parallel and through ccache, and linked at 0x00100000
# (cmake/GuestElf.ld). The loadable image goes to <name>.bin in the target's
# fixture folder, read at run time: the target gets the definitions
# <name>_IMAGE (its path) and <name>_ADDRESS.
function(tarvex_mips_c_image target)
  cmake_parse_arguments(P "" "NAME;SOURCE;PARTS" "" ${ARGN})
  if(NOT P_PARTS)
    set(P_PARTS 1)
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
  file(MAKE_DIRECTORY ${dir})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${P_SOURCE})
  set(script ${CMAKE_SOURCE_DIR}/cmake/GuestElf.ld)
  set(compiler ${MIPSEL_GCC})
  if(CCACHE_PROGRAM)
    set(compiler ${CCACHE_PROGRAM} ${MIPSEL_GCC})
  endif()
  set(objects "")
  math(EXPR last "${P_PARTS} - 1")
  foreach(part RANGE ${last})
    set(object ${dir}/${P_NAME}_${part}.o)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${compiler} -march=r5900 -mabi=eabi -mlong32 -msingle-float -O2 -ffreestanding -nostdlib -fno-pic
        -mno-abicalls -G0 -DPART=${part} -c -o ${object} ${source}
      DEPENDS ${source}
      COMMENT "Compiling ${P_NAME}, part ${part}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  add_custom_command(
    OUTPUT ${dir}/${P_NAME}.bin
    COMMAND ${MIPSEL_LD} -EL -N -T ${script} -o ${P_NAME}.elf ${objects}
    COMMAND ${MIPSEL_OBJCOPY} -O binary ${P_NAME}.elf ${P_NAME}.bin
    DEPENDS ${objects} ${script}
    WORKING_DIRECTORY ${dir}
    COMMENT "Linking ${P_NAME}"
    VERBATIM)
  add_custom_target(${target}_${P_NAME} DEPENDS ${dir}/${P_NAME}.bin)
  add_dependencies(${target} ${target}_${P_NAME})
  target_compile_definitions(${target} PRIVATE ${P_NAME}_IMAGE="${dir}/${P_NAME}.bin" ${P_NAME}_ADDRESS=0x00100000)
endfunction()

# tarvex_iop_module(<target> NAME <array name> SOURCES <file.c/.s>... [DEPENDS files...])
# An IOP module as the console's tool chain lays it out before its last
# step: C compiled for the IOP's processor and assembly, linked with their
# relocations kept (ld -q) into one segment at 0 (tests/iop/programs/
# modules/Module.ld, whichever folder builds it). The header <array name>.h in the target's fixture
# folder holds the linked ELF as `<array name>[]` and `<array name>_SIZE`;
# the tests turn it into the module format.
function(tarvex_iop_module target)
  cmake_parse_arguments(P "" "NAME" "SOURCES;DEPENDS" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
  file(MAKE_DIRECTORY ${dir})
  set(script ${CMAKE_SOURCE_DIR}/tests/iop/programs/modules/Module.ld)
  set(commands "")
  set(objects "")
  set(sources "")
  foreach(source ${P_SOURCES})
    set(path ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    get_filename_component(stem ${source} NAME_WE)
    get_filename_component(source_dir ${path} DIRECTORY)
    set(object ${P_NAME}_${stem}.o)
    if(source MATCHES "\\.c$")
      list(APPEND commands COMMAND ${MIPSEL_GCC} -march=r3000 -msoft-float -O2 -G0 -fno-pic -mno-abicalls
        -ffreestanding -nostdlib -fno-builtin -c -o ${object} ${path})
    else()
      list(APPEND commands COMMAND ${MIPSEL_AS} -march=r3000 -msoft-float -I ${source_dir}/.. -o ${object} ${path})
    endif()
    list(APPEND objects ${object})
    list(APPEND sources ${path})
  endforeach()
  set(depends "")
  foreach(file ${P_DEPENDS})
    list(APPEND depends ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  set(embed ${CMAKE_SOURCE_DIR}/cmake/EmbedBytes.cmake)
  add_custom_command(
    OUTPUT ${dir}/${P_NAME}.h
    ${commands}
    COMMAND ${MIPSEL_LD} -EL -q -N -T ${script} -o ${P_NAME}.elf ${objects}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${P_NAME}.elf -DOUTPUT=${P_NAME}.h -DNAME=${P_NAME} -P ${embed}
    DEPENDS ${sources} ${depends} ${script} ${embed}
    WORKING_DIRECTORY ${dir}
    COMMENT "Building IOP module ${P_NAME}"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/${P_NAME}.h)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
