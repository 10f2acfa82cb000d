# The web build, configured with emcmake (web/build.sh does it): the machine
# library compiled for wasm as it stands, and the pages that run it, put
# together in <build>/site/. libpng and zlib come from the wasm libraries of
# web/build_deps.sh (CMAKE_FIND_ROOT_PATH names their prefix).

set(VOP_SITE_DIR ${CMAKE_BINARY_DIR}/site)
file(MAKE_DIRECTORY ${VOP_SITE_DIR})

# Link-time optimisation across the machine's files makes the player's
# module markedly smaller at the same speed.
target_compile_options(vop_machine PRIVATE -flto)
# The machine catches nothing: without exceptions a failed allocation in a
# container ends the module at once, and no unwinding code is downloaded.
target_compile_options(vop_machine PRIVATE -fno-exceptions)
# The CPU cores are most of the module: compiled for size, with the inlining
# left to the compiler and one copy of each loop (VOP_SMALL_CPU), and kept
# out of the link-time optimisation, which would inline them again.
set_source_files_properties(${CMAKE_SOURCE_DIR}/cpu/console_cpu.cpp ${CMAKE_SOURCE_DIR}/cpu/cpu.cpp PROPERTIES
  COMPILE_OPTIONS "-Os;-fno-lto" COMPILE_DEFINITIONS VOP_SMALL_CPU)

# The player page: one game on the machine alone. Its module is made a
# factory (vopPlayerModule) so that the glue's globals (run() among them)
# stay out of the page's scope.
# States are the frame tool's state files, written and read by its own code
# (zlib from the wasm libraries: the player's smaller build of it, with the
# same headers), compiled for size: a state is saved or loaded at a click,
# not sixty times a second.
find_package(ZLIB REQUIRED)
find_library(VOP_PLAYER_ZLIB z_player REQUIRED)
set_source_files_properties(${CMAKE_SOURCE_DIR}/tools/files/state_file.cpp ${CMAKE_SOURCE_DIR}/tools/files/output_file.cpp
  PROPERTIES COMPILE_OPTIONS "-Os;-fno-lto")
add_executable(vop_player ${CMAKE_SOURCE_DIR}/web/player.cpp ${CMAKE_SOURCE_DIR}/web/image_check.cpp
  ${CMAKE_SOURCE_DIR}/tools/files/state_file.cpp ${CMAKE_SOURCE_DIR}/tools/files/output_file.cpp)
target_link_libraries(vop_player PRIVATE vop_machine ${VOP_PLAYER_ZLIB})
target_include_directories(vop_player PRIVATE ${ZLIB_INCLUDE_DIRS})
target_compile_options(vop_player PRIVATE -flto -fno-exceptions)
set_target_properties(vop_player PROPERTIES
  OUTPUT_NAME player SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${VOP_SITE_DIR})
# Its files are the page's alone (web/player_files.js), in place of
# emscripten's file system; emmalloc is the smaller allocator.
set(VOP_PLAYER_JS_LIBRARY ${CMAKE_SOURCE_DIR}/web/player_files.js)
target_link_options(vop_player PRIVATE
  -flto -sMALLOC=emmalloc -sMODULARIZE=1 -sEXPORT_NAME=vopPlayerModule -sENVIRONMENT=web -sFILESYSTEM=0
  "--js-library=${VOP_PLAYER_JS_LIBRARY}" "-sEXPORTED_RUNTIME_METHODS=['HEAPU8','ccall']")
set_property(TARGET vop_player APPEND PROPERTY LINK_DEPENDS ${VOP_PLAYER_JS_LIBRARY})

# The demo game, so that the site has a game to show (play.html?rom=vopdemo.nes).
include(${CMAKE_SOURCE_DIR}/cmake/cartridges.cmake)
vop_cartridge(vopdemo ${CMAKE_SOURCE_DIR}/resources/demo/vopdemo.s)
add_custom_command(OUTPUT ${VOP_SITE_DIR}/vopdemo.nes
  COMMAND ${CMAKE_COMMAND} -E copy ${VOP_CARTRIDGE_DIR}/vopdemo.nes ${VOP_SITE_DIR}/vopdemo.nes
  DEPENDS ${VOP_CARTRIDGE_DIR}/vopdemo.nes)
add_custom_target(vop_site_demo ALL DEPENDS ${VOP_SITE_DIR}/vopdemo.nes)

# The pages' own files, copied beside the modules, each when it changed (a
# page's edit relinks no module).
# Each with a gzip-compressed copy beside it (FILE.gz), which web/serve.mjs
# sends to a browser that takes gzip; -n keeps the name and time out, so the
# same file compresses to the same bytes.
find_program(VOP_GZIP gzip REQUIRED)
set(VOP_PAGE_FILES play.html play.js image.js sound.js sound-worklet.js index.html program.js)
set(VOP_SITE_PAGE_FILES "")
foreach(file IN LISTS VOP_PAGE_FILES)
  add_custom_command(OUTPUT ${VOP_SITE_DIR}/${file} ${VOP_SITE_DIR}/${file}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${file} ${VOP_SITE_DIR}/${file}
    COMMAND ${VOP_GZIP} -9 -n -k -f ${VOP_SITE_DIR}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/${file})
  list(APPEND VOP_SITE_PAGE_FILES ${VOP_SITE_DIR}/${file})
endforeach()
add_custom_command(TARGET vop_player POST_BUILD
  COMMAND ${VOP_GZIP} -9 -n -k -f ${VOP_SITE_DIR}/player.js ${VOP_SITE_DIR}/player.wasm)
add_custom_target(vop_site_pages ALL DEPENDS ${VOP_SITE_PAGE_FILES})

# The program page: the whole program, its layer on SDL's browser driver
# with the layer's web part (see CMakeLists.txt) in place of the desktop's
# ending by signals. The font and the demo are built into the module at the
# places the program looks for them.
find_package(SDL2 REQUIRED CONFIG)
find_package(SDL2_ttf REQUIRED CONFIG)
add_library(vop_platform STATIC ${VOP_PLATFORM_SOURCES} ${VOP_PLATFORM_WEB_SOURCES})
target_include_directories(vop_platform PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vop_platform PUBLIC SDL2::SDL2 SDL2_ttf::SDL2_ttf-static)
add_library(vop_program STATIC ${VOP_PROGRAM_SOURCES})
target_link_libraries(vop_program PUBLIC vop_machine vop_platform)
target_compile_options(vop_platform PRIVATE -flto)
target_compile_options(vop_program PRIVATE -flto)

set(VOP_WEB_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
set(VOP_WEB_LIBRARY_FUNCS ${CMAKE_BINARY_DIR}/library_funcs.json)
file(WRITE ${VOP_WEB_LIBRARY_FUNCS} "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
add_executable(vop_program_page ${CMAKE_SOURCE_DIR}/web/program.cpp ${CMAKE_SOURCE_DIR}/web/image_check.cpp)
target_link_libraries(vop_program_page PRIVATE vop_program)
target_compile_options(vop_program_page PRIVATE -flto)
add_dependencies(vop_program_page vop_site_demo)
set_target_properties(vop_program_page PROPERTIES
  OUTPUT_NAME vopnes SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${VOP_SITE_DIR})
# SDL's audio needs the two library functions at a session's start (named in
# a file: a '$' does not pass the build tool and the shell as it is); IDBFS
# keeps the program's folder; the web part's JavaScript comes as a library.
# The module is a factory (vopProgramModule), as the player's is.
set(VOP_WEB_JS_LIBRARY ${CMAKE_SOURCE_DIR}/platform/layer_web.js)
target_link_options(vop_program_page PRIVATE
  -flto -sMODULARIZE=1 -sEXPORT_NAME=vopProgramModule -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1
  -lidbfs.js -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${VOP_WEB_LIBRARY_FUNCS}
  "--js-library=${VOP_WEB_JS_LIBRARY}"
  "-sEXPORTED_RUNTIME_METHODS=['FS','ccall']"
  "--embed-file=${VOP_WEB_FONT}@${VOP_WEB_FONT}"
  "--embed-file=${VOP_CARTRIDGE_DIR}/vopdemo.nes@/demo/vopdemo.nes")
set_property(TARGET vop_program_page APPEND PROPERTY LINK_DEPENDS ${VOP_CARTRIDGE_DIR}/vopdemo.nes ${VOP_WEB_JS_LIBRARY})
add_custom_command(TARGET vop_program_page POST_BUILD
  COMMAND ${VOP_GZIP} -9 -n -k -f ${VOP_SITE_DIR}/vopnes.js ${VOP_SITE_DIR}/vopnes.wasm)
