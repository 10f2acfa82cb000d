# Fuzz targets on libFuzzer, which only clang has; they get a build directory
# of their own (tests/fuzz/run.sh makes build-fuzz/). Everything built there,
# the libraries included, carries libFuzzer's coverage instrumentation and
# the address and undefined-behaviour sanitizers; only the fuzz targets link
# libFuzzer itself.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VOP_FUZZ=ON needs clang: configure a fresh build directory with CXX=clang++")
endif()
# Without the object-size check: AddressSanitizer catches every access it
# would, and together with it clang takes very long over the CPU's one big
# dispatch function.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=object-size
                    -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
# Comparison tracing stays off where the comparisons are loop counters and
# address-map scans, run millions of times a frame (the CPU's loop, the
# loader's byte loop, the pixel loops here and in the layer): it teaches the fuzzer nothing there
# and makes it several times slower. Register decoding and the shell keep it.
set_source_files_properties(
  cpu/cpu.cpp memory/cartridge.cpp ppu/background.cpp ppu/sprites.cpp
  video/colour.cpp video/memory_display.cpp video/video.cpp
  platform/layer_surfaces.cpp platform/layer_canvas.cpp platform/layer_window.cpp
  PROPERTIES COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
