#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "driver/driver.h"
#include "driver/log.h"
#include "driver/settings.h"
#include "test_support.h"

namespace {

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override { settings = Settings{}; }
    ScratchDirectory dir;
};

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
    return bytes;
}

// A save of videoMode 3 in a child that has become the user with these
// groups (needs root).
::testing::AssertionResult saveAsUser(uid_t user, gid_t group, const std::vector<gid_t>& groups) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) ::_exit(2);
        settings.videoMode = 3;
        saveSettings();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return ::testing::AssertionFailure() << "no child";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return ::testing::AssertionFailure() << "status " << status;
    return ::testing::AssertionSuccess();
}

TEST_F(SettingsFile, MissingFileLeavesAllZero) {
    loadSettings();
    const Settings zero{};
    EXPECT_EQ(std::memcmp(&settings, &zero, sizeof settings), 0);
}

TEST_F(SettingsFile, ShortFileFillsOnlyItsBytes) {
    writeFile("vop.ini", pattern(10));
    loadSettings();
    const auto* raw = reinterpret_cast<const uint8_t*>(&settings);
    for (size_t i = 0; i < 60; ++i) EXPECT_EQ(raw[i], i < 10 ? 0xA0 + i : 0) << i;
}

TEST_F(SettingsFile, FieldsAreLittleEndianWordsInOrder) {
    std::vector<uint8_t> bytes(60, 0);
    bytes[0] = 1;                                          // pad1Device
    bytes[4] = 2;                                          // pad2Device
    bytes[8] = 1;                                          // flipping
    bytes[12] = 1;                                         // hardwareFill
    bytes[16] = 3;                                         // videoMode
    bytes[20] = 1;                                         // noVsync
    bytes[24] = bytes[25] = bytes[26] = bytes[27] = 0xFF;  // windowScale -1
    bytes[59] = 0x5C;
    writeFile("vop.ini", bytes);
    loadSettings();
    EXPECT_EQ(settings.pad1Device, 1u);
    EXPECT_EQ(settings.pad2Device, 2u);
    EXPECT_EQ(settings.flipping, 1u);
    EXPECT_EQ(settings.hardwareFill, 1u);
    EXPECT_EQ(settings.videoMode, 3u);
    EXPECT_EQ(settings.noVsync, 1u);
    EXPECT_EQ(settings.windowScale, -1);
    EXPECT_EQ(settings.reserved[31], 0x5C);
}

TEST_F(SettingsFile, RoundTripsByteForByte) {
    const auto bytes = pattern(60);
    writeFile("vop.ini", bytes);
    loadSettings();
    saveSettings();
    EXPECT_EQ(readFile("vop.ini"), bytes);
    EXPECT_FALSE(std::filesystem::exists("vop.ini.tmp"));
}

TEST_F(SettingsFile, LongerFileIsReadAsItsFirst60Bytes) {
    writeFile("vop.ini", pattern(100));
    loadSettings();
    saveSettings();
    EXPECT_EQ(readFile("vop.ini"), pattern(60));
}

TEST_F(SettingsFile, FailedWriteKeepsTheOldFile) {
    const auto old = pattern(60);
    writeFile("vop.ini", old);
    std::filesystem::create_directory("vop.ini.tmp");  // the temporary cannot be made
    settings.videoMode = 3;
    saveSettings();
    EXPECT_EQ(readFile("vop.ini"), old);
}

// What a save may leave in the folder besides "vop.ini": nothing.
std::vector<std::string> folderNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

struct stat statOf(const char* name) {
    struct stat st {};
    EXPECT_EQ(::lstat(name, &st), 0) << name;
    return st;
}

// A link planted where the temporary goes must not lead the save elsewhere:
// neither a symbolic link nor a hard link to another file.
TEST_F(SettingsFile, PlantedTemporaryLinkIsNotFollowed) {
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        std::filesystem::create_directory("elsewhere");
        const std::vector<uint8_t> victim = {'k', 'e', 'e', 'p'};
        writeFile("elsewhere/victim.txt", victim);
        if (symbolic)
            std::filesystem::create_symlink("elsewhere/victim.txt", "vop.ini.tmp");
        else
            std::filesystem::create_hard_link("elsewhere/victim.txt", "vop.ini.tmp");
        settings.videoMode = 2;
        saveSettings();
        EXPECT_EQ(readFile("elsewhere/victim.txt"), victim);
        EXPECT_FALSE(std::filesystem::is_symlink("vop.ini"));
        const auto saved = readFile("vop.ini");
        ASSERT_EQ(saved.size(), 60u);
        EXPECT_EQ(saved[16], 2);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("vop.ini.tmp")));
        std::filesystem::remove_all("elsewhere");
        std::filesystem::remove("vop.ini");
    }
}

// A temporary left behind by a kill in the middle of a save is replaced by
// the next save and gone after it; nothing else is left in the folder.
TEST_F(SettingsFile, StaleTemporaryIsRemovedAtTheNextSave) {
    writeFile("vop.ini", pattern(60));
    writeFile("vop.ini.tmp", pattern(23));
    ::chmod("vop.ini.tmp", 0444);
    loadSettings();
    settings.pad2Device = 7;
    saveSettings();
    auto expected = pattern(60);
    expected[4] = 7;
    expected[5] = expected[6] = expected[7] = 0;
    EXPECT_EQ(readFile("vop.ini"), expected);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"vop.ini"});
}

// A file without write permission is left exactly as it is, even for a user
// (root) whom the system would let write it anyway.
TEST_F(SettingsFile, ReadOnlyFileIsNotWritten) {
    const auto old = pattern(60);
    writeFile("vop.ini", old);
    ::chmod("vop.ini", 0444);
    const struct stat before = statOf("vop.ini");
    settings.videoMode = 3;
    saveSettings();
    const struct stat after = statOf("vop.ini");
    EXPECT_EQ(readFile("vop.ini"), old);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"vop.ini"});
}

// A file the user cannot open for writing (another user's, mode 644, in a
// folder everyone may write) stays as it is: the save must not get round the
// permission by renaming over it. Needs root to make the other user.
TEST_F(SettingsFile, OtherUsersFileIsNotReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    constexpr uid_t kNobody = 65534;
    const auto old = pattern(60);
    writeFile("vop.ini", old);
    ::chmod("vop.ini", 0644);
    ::chmod(".", 0777);
    const struct stat before = statOf("vop.ini");
    ASSERT_TRUE(saveAsUser(kNobody, kNobody, {}));
    const struct stat after = statOf("vop.ini");
    EXPECT_EQ(readFile("vop.ini"), old);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"vop.ini"});
}

// A written file keeps its permissions, and a new one gets the usual ones
// (0666 less the umask), not those of a private temporary.
TEST_F(SettingsFile, WrittenFileKeepsItsMode) {
    writeFile("vop.ini", pattern(60));
    ::chmod("vop.ini", 0640);
    saveSettings();
    EXPECT_EQ(statOf("vop.ini").st_mode & 07777, 0640u);

    std::filesystem::remove("vop.ini");
    const mode_t mask = ::umask(022);
    saveSettings();
    ::umask(mask);
    EXPECT_EQ(statOf("vop.ini").st_mode & 07777, 0644u);
}

// The replacement keeps the group too, where the saving user may give it:
// root any group, an owner a group it belongs to; otherwise the settings are
// saved all the same, in the user's own group. Each case saves in a child
// that takes the case's user and groups. Needs root to make the users.
TEST_F(SettingsFile, WrittenFileKeepsItsGroupWhereItMay) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    struct Case {
        const char* what;
        uid_t user;
        gid_t supplementary;  // 0: none
        gid_t expectedGroup;
    };
    constexpr gid_t kGroup = 4242;
    constexpr uid_t kUser = 4343;
    const Case cases[] = {
        {"root", 0, 0, kGroup},
        {"the owner, in the file's group", kUser, kGroup, kGroup},
        {"the owner, not in the file's group", kUser, 0, kUser},
    };
    ::chmod(".", 0777);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("vop.ini");
        writeFile("vop.ini", pattern(60));
        ASSERT_EQ(::chown("vop.ini", c.user, kGroup), 0);
        ASSERT_EQ(::chmod("vop.ini", 0664), 0);
        const ino_t inode = statOf("vop.ini").st_ino;
        std::vector<gid_t> groups;
        if (c.supplementary) groups.push_back(c.supplementary);
        ASSERT_TRUE(saveAsUser(c.user, c.user, groups));
        const struct stat after = statOf("vop.ini");
        EXPECT_NE(after.st_ino, inode) << "not replaced";
        EXPECT_EQ(readFile("vop.ini")[16], 3);
        EXPECT_EQ(after.st_uid, c.user);
        EXPECT_EQ(after.st_gid, c.expectedGroup);
        EXPECT_EQ(after.st_mode & 07777, 0664u);
    }
}

// A file with a second name is written in place, so both names keep seeing
// the same (new) settings; a file owned by someone else who lets us write it
// keeps its owner the same way.
TEST_F(SettingsFile, HardLinkedFileIsWrittenInPlace) {
    writeFile("vop.ini", pattern(100));
    std::filesystem::create_hard_link("vop.ini", "shared.ini");
    const ino_t inode = statOf("vop.ini").st_ino;
    settings.windowScale = -1;
    saveSettings();
    const auto saved = readFile("vop.ini");
    ASSERT_EQ(saved.size(), 60u);
    EXPECT_EQ(saved[24], 0xFF);
    EXPECT_EQ(readFile("shared.ini"), saved);
    EXPECT_EQ(statOf("vop.ini").st_ino, inode);
    EXPECT_EQ(statOf("vop.ini").st_nlink, 2u);
}

TEST_F(SettingsFile, OtherOwnersWritableFileKeepsItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
    writeFile("vop.ini", pattern(60));
    ASSERT_EQ(::chown("vop.ini", 65534, 65534), 0);
    settings.noVsync = 1;
    saveSettings();
    const struct stat after = statOf("vop.ini");
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(readFile("vop.ini")[20], 1);
}

// A "vop.ini" that is a symbolic link is read through the link but never
// written: neither the file it names nor the link changes.
TEST_F(SettingsFile, SymbolicLinkIsReadButNotWritten) {
    std::filesystem::create_directory("elsewhere");
    writeFile("elsewhere/settings.bin", pattern(60));
    std::filesystem::create_symlink("elsewhere/settings.bin", "vop.ini");
    loadSettings();
    EXPECT_EQ(settings.pad1Device, 0xA3A2A1A0u);
    settings.videoMode = 1;
    saveSettings();
    EXPECT_TRUE(std::filesystem::is_symlink("vop.ini"));
    EXPECT_EQ(readFile("elsewhere/settings.bin"), pattern(60));
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"elsewhere", "vop.ini"}));
}

TEST(DriverStartup, PrepareMachineZeroesMemoryAndFillsStartContext) {
    std::memset(cpuMemory, 0xAB, sizeof cpuMemory);
    startContext.a = 5;
    prepareMachine();
    for (size_t i = 0; i < sizeof cpuMemory; ++i) ASSERT_EQ(cpuMemory[i], 0) << i;
    EXPECT_EQ(startContext.memory, cpuMemory);
    EXPECT_EQ(startContext.readMap, cpuReadMap);
    EXPECT_EQ(startContext.writeMap, cpuWriteMap);
    EXPECT_EQ(
        startContext.a | startContext.p | startContext.x | startContext.y | startContext.s | startContext.irqPending,
        0);
    EXPECT_EQ(startContext.pc, 0);
}

TEST(DriverStartup, LogIsEmptiedAndItsAbsenceIsNoError) {
    ScratchDirectory dir;
    writeFile("Log.txt", {'o', 'l', 'd'});
    openLog();
    ASSERT_NE(logFile, nullptr);
    closeLog();
    EXPECT_TRUE(readFile("Log.txt").empty());

    std::filesystem::remove("Log.txt");
    std::filesystem::create_directory("Log.txt");  // cannot be opened as a file
    openLog();
    EXPECT_EQ(logFile, nullptr);
    closeLog();
}

// A "Log.txt" that is a link (symbolic or hard) is left alone and nothing is
// logged: emptying it would empty the file it stands for.
TEST(DriverStartup, LogThatIsALinkIsLeftAloneAndOff) {
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        ScratchDirectory dir;
        const std::vector<uint8_t> victim = {'k', 'e', 'e', 'p'};
        writeFile("victim.txt", victim);
        if (symbolic)
            std::filesystem::create_symlink("victim.txt", "Log.txt");
        else
            std::filesystem::create_hard_link("victim.txt", "Log.txt");
        openLog();
        EXPECT_EQ(logFile, nullptr);
        closeLog();
        EXPECT_EQ(readFile("victim.txt"), victim);
        EXPECT_EQ(std::filesystem::is_symlink("Log.txt"), symbolic);
    }
}

// Pipes, devices and folders under the two names: the start neither hangs
// nor takes them; "vop.ini" gives the defaults and "Log.txt" no log.
TEST(DriverStartup, PipesAndFoldersAreRefusedWithoutWaiting) {
    ScratchDirectory dir;
    ASSERT_EQ(::mkfifo("vop.ini", 0644), 0);
    ASSERT_EQ(::mkfifo("Log.txt", 0644), 0);
    EXPECT_TRUE(finishesInChild([] {
        std::memset(&settings, 0, sizeof settings);
        loadSettings();
        const Settings zero{};
        return std::memcmp(&settings, &zero, sizeof settings) == 0;
    }));
    EXPECT_TRUE(finishesInChild([] {
        openLog();
        return logFile == nullptr;
    }));
    // Someone reading the pipe does not make it a log either.
    const int reader = ::open("Log.txt", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(finishesInChild([] {
        openLog();
        return logFile == nullptr;
    }));
    ::close(reader);
    // Saving does not write into the pipe either, nor replace it.
    EXPECT_TRUE(finishesInChild([] {
        saveSettings();
        return true;
    }));
    struct stat st {};
    ASSERT_EQ(::lstat("vop.ini", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    std::filesystem::remove("vop.ini");
    std::filesystem::create_directory("vop.ini");
    settings.videoMode = 5;
    loadSettings();
    EXPECT_EQ(settings.videoMode, 5u);  // nothing read
}

}  // namespace
