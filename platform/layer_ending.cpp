// SDL's own signal handlers only queue a quit, which a main loop stuck in a
// request to a hung X server never reads; and after a lost connection every
// SDL call on the display (SDL_Quit at exit among them) waits for ever.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>

#include <SDL.h>

#include "platform/layer_ending_sdl.h"

namespace {

// A close that answers takes milliseconds; the whole end stays within a second.
constexpr int kCloseAllowanceMs = 400;

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGTERM};
struct sigaction before[sizeof kSignals / sizeof kSignals[0]];

std::atomic<EndingRescueRoutine> rescue{nullptr};
volatile std::sig_atomic_t received = 0;  // the first signal, 0 before one
std::atomic<bool> unseen{false};          // not yet taken as a close
int wake[2] = {-1, -1};                   // signal handler and shutdown to the watch
std::thread watch;

void onSignal(int signal) {
    if (received) return;
    received = signal;
    unseen.store(true);
    const char byte = 's';
    [[maybe_unused]] const ssize_t ignored = ::write(wake[1], &byte, 1);
}

void watchClose() {
    char byte = 0;
    while (::read(wake[0], &byte, 1) < 0 && errno == EINTR) {}
    if (byte != 's') return;
    pollfd ready{wake[0], POLLIN, 0};
    int waited = 0;
    do waited = ::poll(&ready, 1, kCloseAllowanceMs);
    while (waited < 0 && errno == EINTR);
    if (waited > 0) return;  // shut down in time
    endingWithoutDisplay("the display does not answer", 128 + received);
}

}  // namespace

void endingSetRescue(EndingRescueRoutine routine) { rescue.store(routine); }

void endingStart() {
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake[0] = wake[1] = -1;
        return;
    }
    // The watch blocks on its end; only the handler's end must never block.
    ::fcntl(wake[0], F_SETFL, ::fcntl(wake[0], F_GETFL) & ~O_NONBLOCK);
    received = 0;
    unseen.store(false);
    watch = std::thread(watchClose);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) ::sigaction(kSignals[i], &action, &before[i]);
}

void endingStop() {
    if (wake[1] < 0) return;
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) ::sigaction(kSignals[i], &before[i], nullptr);
    const char byte = 'x';
    [[maybe_unused]] const ssize_t ignored = ::write(wake[1], &byte, 1);
    if (watch.joinable()) watch.join();
    ::close(wake[0]);
    ::close(wake[1]);
    wake[0] = wake[1] = -1;
    received = 0;
    unseen.store(false);
}

bool endingRequested() { return unseen.exchange(false); }

void endingWithoutDisplay(const char* why, int exitCode) {
    const EndingRescueRoutine routine = rescue.exchange(nullptr);
    if (routine) routine();
    std::fprintf(stderr, "VopNES: %s; ending without it\n", why);
    std::fflush(stderr);
    // No exit handlers: SDL_Quit among them would wait on the display.
    ::_exit(exitCode);
}
