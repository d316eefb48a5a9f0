# Guest executables built at build time with Debian's mipsel tool chain and
# embedded whole, ELF headers included, for the tests and benchmarks that
# boot them.
find_program(MIPSEL_AS mipsel-linux-gnu-as REQUIRED)
find_program(MIPSEL_GCC mipsel-linux-gnu-gcc REQUIRED)
find_program(MIPSEL_LD mipsel-linux-gnu-ld REQUIRED)

# tarvex_guest_elf(<target> NAME <array name> SOURCE <file.s or file.c>)
# Assembles (.s) or compiles (.c) the source for the EE, links it at
# 0x00100000 and makes the header <array name>.h in the target's fixture
# folder: `<array name>[]` holds the ELF file and `<array name>_SIZE` its
# size; `<array name>_object[]` and `<array name>_object_SIZE` hold the
# unlinked object (a relocatable ELF).
function(tarvex_guest_elf target)
  cmake_parse_arguments(P "" "NAME;SOURCE" "" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
  file(MAKE_DIRECTORY ${dir})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${P_SOURCE})
  set(script ${CMAKE_SOURCE_DIR}/cmake/GuestElf.ld)
  if(P_SOURCE MATCHES "\\.c$")
    set(compile_command ${MIPSEL_GCC} -march=r5900 -msingle-float -O2 -ffreestanding -nostdlib -G0 -fno-pic
      -mno-abicalls -c -o ${P_NAME}.o ${source})
  else()
    set(compile_command ${MIPSEL_AS} -march=r5900 -mabi=eabi -o ${P_NAME}.o ${source})
  endif()
  set(embed ${CMAKE_SOURCE_DIR}/cmake/EmbedBytes.cmake)
  add_custom_command(
    OUTPUT ${dir}/${P_NAME}.h
    COMMAND ${compile_command}
    COMMAND ${MIPSEL_LD} -EL -N -T ${script} -o ${P_NAME}.elf ${P_NAME}.o
    COMMAND ${CMAKE_COMMAND} -DINPUT=${P_NAME}.elf -DOUTPUT=${P_NAME}_elf.h -DNAME=${P_NAME} -P ${embed}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${P_NAME}.o -DOUTPUT=${P_NAME}_object.h -DNAME=${P_NAME}_object -P ${embed}
    COMMAND ${CMAKE_COMMAND} -E cat ${P_NAME}_elf.h ${P_NAME}_object.h > ${P_NAME}.h
    DEPENDS ${source} ${script} ${embed}
    WORKING_DIRECTORY ${dir}
    COMMENT "Building guest executable ${P_NAME}"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/${P_NAME}.h)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
