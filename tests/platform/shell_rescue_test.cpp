// The shell's rescue, when the program ends without its window's close: a
// signal the main loop does not answer in time. What the close would have
// written still reaches the disk: the settings and the log's held lines.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "driver/log.h"
#include "driver/loop.h"
#include "platform/layer_window.h"
#include "test_support.h"

namespace {

constexpr const char* kFolderVariable = "VOP_TEST_RESCUE_FOLDER";

// In a process of its own (the end is an _exit), in the folder the parent
// names: the program started, a line logged and held (no frame has ended),
// then a termination request the main loop never looks at.
void startLogAndHang() {
    std::filesystem::current_path(std::getenv(kFolderVariable));
    if (!startUp(SW_SHOWNORMAL)) std::_Exit(2);
    logSplit(9, 4);
    std::raise(SIGTERM);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    std::_Exit(0);
}

TEST(ShellRescueDeathTest, TheLogsHeldLinesReachTheFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from its start; it finds the folder
    // the parent made named and makes none of its own.
    if (!std::getenv(kFolderVariable)) {
        char pattern[] = "/tmp/vop-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        ::setenv(kFolderVariable, pattern, 1);
    }
    const std::filesystem::path folder = std::getenv(kFolderVariable);
    EXPECT_EXIT(startLogAndHang(), ::testing::ExitedWithCode(128 + SIGTERM), "the display does not answer");
    ::unsetenv(kFolderVariable);
    const std::vector<uint8_t> log = readFile((folder / kLogFile).string());
    EXPECT_EQ(std::string(log.begin(), log.end()), "9 4\n");
    EXPECT_EQ(readFile((folder / "vop.ini").string()).size(), 60u) << "the settings, saved beside it";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
