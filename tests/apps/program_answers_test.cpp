// Every program answers --version and --help on standard output with
// status 0, before and without any display: here the display named does
// not exist, so a program that tried to open it would fail.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_name.h"
#include "tests/support/child_process.h"

namespace quirandel {
namespace {

struct Program {
    const char* name;  // the case's
    const char* program;
    const char* path;
};

const Program kPrograms[] = {
    {"Show", "quirandel", QUIRANDEL_PROGRAM},
    {"ShowOnSdl", "quirandel-sdl", QUIRANDEL_SDL_PROGRAM},
    {"Renderer", "quirandel-render", QUIRANDEL_RENDER},
};

// No desktop to be found: a display that is not there, no Wayland, no
// choice of backend.
const EnvChanges kNoDesktop = {
    {"DISPLAY", ":4093"},
    {"WAYLAND_DISPLAY", std::nullopt},
    {"SDL_VIDEODRIVER", std::nullopt},
    {"QUIRANDEL_BACKEND", std::nullopt},
    {"XSCREENSAVER_WINDOW", std::nullopt},
};

class ProgramAnswers : public testing::TestWithParam<Program> {};

TEST_P(ProgramAnswers, VersionInOneLineWithoutADisplay) {
    const CommandResult run = RunCommand({GetParam().path, "--version"}, kNoDesktop);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string(GetParam().program) + " " QUIRANDEL_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

TEST_P(ProgramAnswers, HelpWithoutADisplay) {
    const CommandResult run = RunCommand({GetParam().path, "--help"}, kNoDesktop);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("Usage: ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("--version"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramAnswers, testing::ValuesIn(kPrograms), CaseName());

}  // namespace
}  // namespace quirandel
