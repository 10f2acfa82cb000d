// A hang-up, an interrupt or a termination request closes the window as the
// close box does; one the program does not answer in time (its main loop
// stuck on a display that does not answer) ends the process after the
// rescue, with 128 + the signal's number.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/layer_ending.h"
#include "platform_fixture.h"

namespace {

using platform_test::drain;
using platform_test::PlatformFixture;
using platform_test::shellWindow;

class PlatformEnding : public PlatformFixture, public ::testing::WithParamInterface<int> {};

TEST_P(PlatformEnding, ASignalIsOneCloseOfTheWindow) {
    std::raise(GetParam());
    std::vector<uint32_t> kinds;
    for (const PlatformMessage& m : drain()) kinds.push_back(m.message);
    EXPECT_EQ(kinds, std::vector<uint32_t>{WM_CLOSE});
    EXPECT_TRUE(drain().empty());  // taken once, not at every look
}

INSTANTIATE_TEST_SUITE_P(Signals, PlatformEnding, ::testing::Values(SIGHUP, SIGINT, SIGTERM));

void onTestSignal(int) {}

// The handlers are the layer's only while it is up.
TEST(PlatformEndingHandlers, TheOldHandlersAreBackAfterTheShutdown) {
    struct sigaction ours {};
    ours.sa_handler = onTestSignal;
    sigemptyset(&ours.sa_mask);
    struct sigaction old[3];
    const int signals[] = {SIGHUP, SIGINT, SIGTERM};
    for (int i = 0; i < 3; ++i) ::sigaction(signals[i], &ours, &old[i]);
    ASSERT_TRUE(layerInit());
    for (int signal : signals) {
        struct sigaction now {};
        ::sigaction(signal, nullptr, &now);
        EXPECT_NE(now.sa_handler, onTestSignal) << signal;
    }
    layerShutdown();
    for (int i = 0; i < 3; ++i) {
        struct sigaction now {};
        ::sigaction(signals[i], &old[i], &now);
        EXPECT_EQ(now.sa_handler, onTestSignal) << signals[i];
    }
}

void rescueMark() { std::fputs("rescue ran\n", stderr); }

// In a process of its own (the end is an _exit): the layer up with the
// shell's window and a rescue, a signal, and then a main loop that looks at
// the queue only after waitMs, or never (-1).
void signalAndWait(int signal, int waitMs) {
    layerInit();
    WindowHandle window = platformCreateWindow(shellWindow());
    platformShowWindow(window, SW_SHOWNORMAL);
    endingSetRescue(rescueMark);
    std::raise(signal);
    if (waitMs < 0) {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        std::_Exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    PlatformMessage message;
    while (platformGetMessage(&message)) {
        if (message.message == WM_CLOSE) endingSetRescue(nullptr);  // as the shell does once it has saved
        platformDispatchMessage(message);
    }
    layerShutdown();
    std::this_thread::sleep_for(std::chrono::seconds(1));  // longer than the layer waits
    std::_Exit(0);
}

TEST(PlatformEndingDeathTest, AStuckCloseEndsTheProcessAfterTheRescue) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(signalAndWait(SIGTERM, -1), ::testing::ExitedWithCode(128 + SIGTERM),
                "rescue ran\nVopNES: the display does not answer");
    EXPECT_EXIT(signalAndWait(SIGHUP, -1), ::testing::ExitedWithCode(128 + SIGHUP), "rescue ran");
}

TEST(PlatformEndingDeathTest, ACloseInTimeIsTheProgramsOwnEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(signalAndWait(SIGINT, 50), ::testing::ExitedWithCode(0),
                ::testing::Not(::testing::HasSubstr("VopNES")));
}

}  // namespace
