# Test cartridges are 6502 assembly, assembled with ca65 and linked with ld65
# into iNES images at build time.
find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)

set(VOP_CARTRIDGE_DIR ${CMAKE_BINARY_DIR}/cartridges)
file(MAKE_DIRECTORY ${VOP_CARTRIDGE_DIR})

# vop_cartridge(<name> <source.s> [CONFIG <file.cfg>] [DEBUG_FILE] [NO_LINES]
# [DEFINES <symbol>...]) builds cartridges/<name>.nes, and with DEBUG_FILE
# ld65's debug file cartridges/<name>.dbg beside it; NO_LINES assembles
# without -g (a debug file with no source lines), DEFINES sets symbols.
function(vop_cartridge name source)
  cmake_parse_arguments(ARG "DEBUG_FILE;NO_LINES" "CONFIG" "DEFINES" ${ARGN})
  if(NOT ARG_CONFIG)
    set(ARG_CONFIG ${CMAKE_SOURCE_DIR}/tests/cartridges/nrom.cfg)
  endif()
  # Shared include files beside the source count as inputs too.
  get_filename_component(folder ${source} DIRECTORY)
  file(GLOB includes CONFIGURE_DEPENDS ${folder}/*.inc)
  set(object ${VOP_CARTRIDGE_DIR}/${name}.o)
  set(image ${VOP_CARTRIDGE_DIR}/${name}.nes)
  set(outputs ${image})
  set(debug_option)
  if(ARG_DEBUG_FILE)
    list(APPEND outputs ${VOP_CARTRIDGE_DIR}/${name}.dbg)
    set(debug_option --dbgfile ${VOP_CARTRIDGE_DIR}/${name}.dbg)
  endif()
  set(assembler_options -g)
  if(ARG_NO_LINES)
    set(assembler_options)
  endif()
  foreach(symbol ${ARG_DEFINES})
    list(APPEND assembler_options -D ${symbol})
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CA65} --cpu 6502 ${assembler_options} -I ${CMAKE_SOURCE_DIR}/tests/cartridges -o ${object} ${source}
    COMMAND ${LD65} -C ${ARG_CONFIG} ${debug_option} -o ${image} ${object}
    DEPENDS ${source} ${ARG_CONFIG} ${includes}
    COMMENT "Assembling cartridge ${name}.nes"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY VOP_CARTRIDGES ${image})
endfunction()
