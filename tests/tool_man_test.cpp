// vopframes' man page as the build writes it: every option of the table
// and every exit status in it, the rules of the table's columns said, and
// a page groff renders without a warning.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/vopframes_options.h"

namespace {

std::string manPage() {
    std::ifstream in(VOP_FRAMES_MAN_PAGE);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An option as the page writes it, its dashes minus signs.
std::string roffName(const char* name) {
    std::string out;
    for (const char* c = name; *c; ++c) out += *c == '-' ? std::string("\\-") : std::string(1, *c);
    return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(FramesManPage, ListsEveryOptionAndExitStatus) {
    const std::string page = manPage();
    ASSERT_FALSE(page.empty()) << VOP_FRAMES_MAN_PAGE;
    for (const char* section :
         {".SH NAME\n", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n", ".SH OPTIONS\n", ".SH EXIT STATUS\n", ".SH FILES\n"})
        EXPECT_TRUE(contains(page, section)) << section;
    for (size_t i = 0; i < kFramesOptionCount; ++i) {
        const std::string tag = ".TP\n\\fB" + roffName(kFramesOptions[i].name) + "\\fR";
        EXPECT_TRUE(contains(page, tag)) << tag;
    }
    for (size_t i = 0; i < kFramesExitCount; ++i)
        EXPECT_TRUE(contains(page, std::string(".TP\n.B ") + kFramesExits[i].code + "\n")) << kFramesExits[i].code;
}

// The refusals' rules stand in the option's own entry.
TEST(FramesManPage, SaysTheRulesBetweenOptions) {
    const std::string page = manPage();
    const char* entries[][2] = {
        {"\\fB\\-\\-tolerance\\fR \\fIN\\fR\n", "Goes with \\fB\\-\\-expect\\fR.\n"},
        {"\\fB\\-\\-press\\fR \\fIFRAMES:KEYS\\fR\n",
         "Does not go with \\fB\\-\\-input\\fR or \\fB\\-\\-script\\fR.\n"},
    };
    for (const auto& [tag, rule] : entries) {
        const size_t at = page.find(tag);
        ASSERT_NE(at, std::string::npos) << tag;
        const size_t next = page.find(".TP\n", at);
        EXPECT_LT(page.find(rule, at), next) << tag;
    }
}

TEST(FramesManPage, GroffRendersItWithoutAWarning) {
    if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "groff is not installed";
    const std::string command = std::string("groff -man -Tutf8 -ww -z '") + VOP_FRAMES_MAN_PAGE + "' 2>&1";
    FILE* groff = ::popen(command.c_str(), "r");
    ASSERT_NE(groff, nullptr);
    std::string said;
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, groff)) > 0;) said.append(buffer, n);
    EXPECT_EQ(::pclose(groff), 0) << said;
    EXPECT_EQ(said, "");
}

}  // namespace
