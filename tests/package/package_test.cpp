// The Debian package as a user gets it: CPack builds it from this build,
// it holds every file where the desktops and hosts look, its dependencies
// were worked out from the binaries, lintian finds no error in it, and
// unpacked into a scratch root both programs run from there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "tests/desktop/show_checks.h"

namespace quirandel::desktop {
namespace {

namespace fs = std::filesystem;

constexpr Milliseconds kPackagedWithin = 300s;
constexpr Milliseconds kDrawsWithin = 15s;

// One package for every test here, built once.
class DebianPackage : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder();
        built_ = new CommandResult(
            RunCommand({QUIRANDEL_CPACK, "--config", QUIRANDEL_CPACK_CONFIG, "-B", folder_->Path()},
                       {}, kPackagedWithin));
    }
    static void TearDownTestSuite() {
        delete built_;
        delete folder_;
    }

    void SetUp() override {
        ASSERT_EQ(built_->status, 0) << built_->out << built_->err;
        ASSERT_TRUE(fs::is_regular_file(Deb())) << Deb() << "\n" << built_->out;
    }

    static std::string Deb() {
        return folder_->Path() + "/quirandel_" QUIRANDEL_VERSION "_amd64.deb";
    }

    static inline TempFolder* folder_ = nullptr;
    static inline CommandResult* built_ = nullptr;
};

TEST_F(DebianPackage, HoldsEveryFileWhereItIsLookedFor) {
    const CommandResult contents = RunCommand({"dpkg-deb", "--contents", Deb()}, {});
    ASSERT_EQ(contents.status, 0) << contents.err;
    for (const char* path :
         {" ./usr/bin/quirandel\n", " ./usr/bin/quirandel-sdl\n", " ./usr/bin/quirandel-render\n",
          " ./usr/libexec/xscreensaver/quirandel -> ../../bin/quirandel\n",
          " ./usr/share/xscreensaver/config/quirandel.xml\n",
          " ./usr/share/applications/screensavers/quirandel.desktop\n",
          " ./usr/share/man/man1/quirandel.1.gz\n", " ./usr/share/man/man1/quirandel-render.1.gz\n",
          " ./usr/share/doc/quirandel/copyright\n"}) {
        EXPECT_NE(contents.out.find(path), std::string::npos) << path << "in:\n" << contents.out;
    }
    // Worked out from the binaries, not written down by hand.
    const CommandResult depends = RunCommand({"dpkg-deb", "--field", Deb(), "Depends"}, {});
    for (const char* library : {"libsdl2-2.0-0", "libx11-6", "libxext6", "libfontconfig1"}) {
        EXPECT_NE(depends.out.find(library), std::string::npos) << depends.out;
    }
}

TEST_F(DebianPackage, LintianFindsNoError) {
    const CommandResult lintian =
        RunCommand({"lintian", "--tag-display-limit", "0", Deb()}, {}, 120s);
    ASSERT_NE(lintian.status, -1) << "lintian did not finish";
    EXPECT_EQ(lintian.out.find("E: "), std::string::npos) << lintian.out;
}

TEST_F(DebianPackage, UnpackedTheProgramsRunFromWhereTheyAreInstalled) {
    TempFolder root;
    const CommandResult unpacked = RunCommand({"dpkg", "-x", Deb(), root.Path()}, {});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    const fs::path usr = fs::path(root.Path()) / "usr";

    const CommandResult xml = RunCommand(
        {"xmllint", "--noout", (usr / "share/xscreensaver/config/quirandel.xml").string()}, {});
    EXPECT_EQ(xml.status, 0) << xml.err;

    TempFolder frames;
    const CommandResult render = RunCommand(
        {(usr / "bin/quirandel-render").string(), "--size", "160x120", "--png", frames.Path()}, {},
        60s);
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_TRUE(fs::is_regular_file(frames.Path() + "/title.png"));

    XServer::Options bare;
    bare.windowManager = false;
    XServer server(bare);
    ASSERT_TRUE(server.Ready()) << server.Error();
    TempFolder home;
    ChildProcess program = server.Start(
        {(usr / "libexec/xscreensaver/quirandel").string(), "--root"}, ProgramEnv(home));
    Image shot;
    EXPECT_TRUE(WaitUntil(
        [&] {
            shot = server.Screenshot();
            return MostlyRowGradient(shot) || !program.Running();
        },
        kDrawsWithin))
        << RowGradientShareText(shot) << KeepScreenshot(shot, "unpacked");
    ASSERT_TRUE(program.Running()) << program.Stderr();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(kEndDeadline), std::optional<int>(0)) << program.Stderr();
}

}  // namespace
}  // namespace quirandel::desktop
