# The web build, configured with emcmake (web/build.sh does it): the machine
# library compiled for wasm as it stands, and the pages that run it, put
# together in <build>/site/. libpng and zlib come from the wasm libraries of
# web/build_deps.sh (CMAKE_FIND_ROOT_PATH names their prefix).

set(VOP_SITE_DIR ${CMAKE_BINARY_DIR}/site)
file(MAKE_DIRECTORY ${VOP_SITE_DIR})

# Link-time optimisation across the machine's files: the player's module
# is a quarter smaller (75 KB against 99 KB); its speed in the bench stayed
# within the noise.
target_compile_options(vop_machine PRIVATE -flto)

# The player page: one game on the machine alone. Its module is made a
# factory (vopPlayerModule) so that the glue's globals (run() among them)
# stay out of the page's scope; the file system carries the image in.
add_executable(vop_player ${CMAKE_SOURCE_DIR}/web/player.cpp)
target_link_libraries(vop_player PRIVATE vop_machine)
target_compile_options(vop_player PRIVATE -flto)
set_target_properties(vop_player PROPERTIES
  OUTPUT_NAME player SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${VOP_SITE_DIR})
target_link_options(vop_player PRIVATE
  -flto -sMODULARIZE=1 -sEXPORT_NAME=vopPlayerModule -sENVIRONMENT=web -sFORCE_FILESYSTEM=1
  "-sEXPORTED_RUNTIME_METHODS=['FS','HEAPU8','ccall']")

# The pages' own files, copied beside the modules.
set(VOP_PAGE_FILES play.html play.js)
foreach(file IN LISTS VOP_PAGE_FILES)
  add_custom_command(TARGET vop_player POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/web/${file} ${VOP_SITE_DIR}/${file})
endforeach()
set_property(TARGET vop_player APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/play.html
  ${CMAKE_SOURCE_DIR}/web/play.js)

# The demo game, so that the site has a game to show (play.html?rom=vopdemo.nes).
include(${CMAKE_SOURCE_DIR}/cmake/cartridges.cmake)
vop_cartridge(vopdemo ${CMAKE_SOURCE_DIR}/resources/demo/vopdemo.s)
add_custom_command(OUTPUT ${VOP_SITE_DIR}/vopdemo.nes
  COMMAND ${CMAKE_COMMAND} -E copy ${VOP_CARTRIDGE_DIR}/vopdemo.nes ${VOP_SITE_DIR}/vopdemo.nes
  DEPENDS ${VOP_CARTRIDGE_DIR}/vopdemo.nes)
add_custom_target(vop_site_demo ALL DEPENDS ${VOP_SITE_DIR}/vopdemo.nes)
