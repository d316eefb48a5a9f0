# Guest executables built at build time with Debian's mipsel tool chain and
# embedded whole, ELF headers included, for the tests and benchmarks that
# boot them.
find_program(MIPSEL_AS mipsel-linux-gnu-as REQUIRED)
find_program(MIPSEL_GCC mipsel-linux-gnu-gcc REQUIRED)
find_program(MIPSEL_LD mipsel-linux-gnu-ld REQUIRED)

# tarvex_guest_elf(<target> NAME <array name> SOURCE <file.s or file.c>
#                  [DEPENDS files...])
# Assembles (.s) or compiles (.c) the source for the EE, links it at
# 0x00100000 and makes the header <array name>.h in the target's fixture
# folder: `<array name>[]` holds the ELF file and `<array name>_SIZE` its
# size; `<array name>_object[]` and `<array name>_object_SIZE` hold the
# unlinked object (a relocatable ELF).
function(tarvex_guest_elf target)
  cmake_parse_arguments(P "" "NAME;SOURCE" "DEPENDS" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
  file(MAKE_DIRECTORY ${dir})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${P_SOURCE})
  set(depends "")
  foreach(file ${P_DEPENDS})
    list(APPEND depends ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  set(script ${CMAKE_SOURCE_DIR}/cmake/GuestElf.ld)
  if(P_SOURCE MATCHES "\\.c$")
    set(compile_command ${MIPSEL_GCC} -march=r5900 -msingle-float -O2 -ffreestanding -nostdlib -mno-check-zero-division -G0
      -fno-pic -mno-abicalls -c -o ${P_NAME}.o ${source})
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
    DEPENDS ${source} ${depends} ${script} ${embed}
    WORKING_DIRECTORY ${dir}
    COMMENT "Building guest executable ${P_NAME}"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/${P_NAME}.h)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

# tarvex_embed_sample(<target>): the header g_sampleElf.h in the target's
# fixture folder, `g_sampleElf[]` holding the sample program's ELF file
# (resources/sample) and `g_sampleElf_SIZE` its size.
function(tarvex_embed_sample target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
  file(MAKE_DIRECTORY ${dir})
  set(embed ${CMAKE_SOURCE_DIR}/cmake/EmbedBytes.cmake)
  add_custom_command(
    OUTPUT ${dir}/g_sampleElf.h
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_BINARY_DIR}/sample.elf -DOUTPUT=${dir}/g_sampleElf.h
      -DNAME=g_sampleElf -P ${embed}
    DEPENDS ${CMAKE_BINARY_DIR}/sample.elf sample_elf ${embed}
    COMMENT "Embedding the sample program"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/g_sampleElf.h)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
