# ISO9660 images made at build time with xorriso, for the tests and
# benchmarks that read discs.
find_program(XORRISO xorriso REQUIRED)

# tarvex_iso_image(<target> NAME <array name> SCRIPT <file.cmake> [DEPENDS files...]
#                  [VARIABLES name=value...] [FILE])
# Runs the script with ROOT set to an empty folder, in which it lays out the
# disc's files (SOURCE_DIR is the calling folder's sources; VARIABLES, such
# as the path of a program built here, are set for it too, and their files
# belong in DEPENDS); makes an image of the folder with xorriso's mkisofs names
# (upper case, 8.3, ";1" versions), 2,048-byte sectors and fixed dates, and
# embeds it as the header <array name>.h in the target's fixture folder:
# `<array name>[]` holds the image and `<array name>_SIZE` its size. Names
# are project-wide: a second target naming an image embeds the same one.
# FILE: the image stays a file, too big to embed; the target gets its path
# as the definition <array name>_PATH.
function(tarvex_iso_image target)
  cmake_parse_arguments(P "FILE" "NAME;SCRIPT" "DEPENDS;VARIABLES" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
  file(MAKE_DIRECTORY ${dir})
  set(root ${dir}/${P_NAME}_files)
  set(script ${CMAKE_CURRENT_SOURCE_DIR}/${P_SCRIPT})
  set(depends "")
  foreach(file ${P_DEPENDS})
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND depends ${file})
  endforeach()
  set(variables "")
  foreach(variable ${P_VARIABLES})
    list(APPEND variables -D${variable})
  endforeach()
  set(embed ${CMAKE_SOURCE_DIR}/cmake/EmbedBytes.cmake)
  # One rule per image, which every target that embeds it waits for.
  if(TARGET ${P_NAME}_image)
    get_target_property(made_in ${P_NAME}_image TARVEX_FIXTURE_DIR)
    get_target_property(is_file ${P_NAME}_image TARVEX_IMAGE_FILE)
    add_dependencies(${target} ${P_NAME}_image)
    if(is_file)
      target_compile_definitions(${target} PRIVATE ${P_NAME}_PATH="${made_in}/${P_NAME}.iso")
    else()
      target_include_directories(${target} PRIVATE ${made_in})
    endif()
    return()
  endif()
  set(output ${dir}/${P_NAME}.h)
  set(embed_command COMMAND ${CMAKE_COMMAND} -DINPUT=${P_NAME}.iso -DOUTPUT=${P_NAME}.h -DNAME=${P_NAME} -P ${embed})
  if(P_FILE)
    set(output ${dir}/${P_NAME}.iso)
    set(embed_command "")
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${root} ${P_NAME}.iso
    COMMAND ${CMAKE_COMMAND} -E make_directory ${root}
    COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR} ${variables} -P ${script}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=1000000000
      ${XORRISO} -report_about SORRY -as mkisofs -quiet -V TARVEX -no-pad -o ${P_NAME}.iso ${root}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${root}
    ${embed_command}
    DEPENDS ${script} ${depends} ${embed}
    WORKING_DIRECTORY ${dir}
    COMMENT "Making disc image ${P_NAME}"
    VERBATIM)
  add_custom_target(${P_NAME}_image DEPENDS ${output})
  set_target_properties(${P_NAME}_image PROPERTIES TARVEX_FIXTURE_DIR ${dir} TARVEX_IMAGE_FILE "${P_FILE}")
  add_dependencies(${target} ${P_NAME}_image)
  if(P_FILE)
    target_compile_definitions(${target} PRIVATE ${P_NAME}_PATH="${dir}/${P_NAME}.iso")
  else()
    target_include_directories(${target} PRIVATE ${dir})
  endif()
endfunction()
