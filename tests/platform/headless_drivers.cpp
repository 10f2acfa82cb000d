// SDL's headless drivers for every test here, set before any test starts
// SDL. The test list's ENVIRONMENT property carries only its first entry
// (CMake's test discovery splits the list), so they are set here as well;
// a driver named from outside is left as it is.
#include <cstdlib>

namespace {

[[maybe_unused]] const bool kHeadless = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

}  // namespace
