// The Debian package as a user gets it: CPack builds it from this build,
// it holds every file where the desktops and hosts look, its dependencies
// were worked out from the binaries, lintian finds neither an error nor a
// warning nor missing hardening in it, the desktop's own validators accept
// its menu entries and metainfo, and unpacked into a scratch root both
// programs run from there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/desktop/show_checks.h"

namespace quirandel::desktop {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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
          " ./usr/share/man/man1/quirandel.1.gz\n", " ./usr/share/man/man1/quirandel-sdl.1.gz\n",
          " ./usr/share/man/man1/quirandel-render.1.gz\n", " ./usr/share/doc/quirandel/copyright\n",
          " ./usr/share/applications/" QUIRANDEL_APP_ID ".desktop\n",
          " ./usr/share/metainfo/" QUIRANDEL_APP_ID ".metainfo.xml\n",
          " ./usr/share/icons/hicolor/16x16/apps/" QUIRANDEL_APP_ID ".png\n",
          " ./usr/share/icons/hicolor/256x256/apps/" QUIRANDEL_APP_ID ".png\n",
          " ./usr/share/icons/hicolor/scalable/apps/" QUIRANDEL_APP_ID ".svg\n"}) {
        EXPECT_NE(contents.out.find(path), std::string::npos) << path << "in:\n" << contents.out;
    }
    // Worked out from the binaries, not written down by hand.
    const CommandResult depends = RunCommand({"dpkg-deb", "--field", Deb(), "Depends"}, {});
    for (const char* library : {"libsdl2-2.0-0", "libx11-6", "libxext6", "libfontconfig1"}) {
        EXPECT_NE(depends.out.find(library), std::string::npos) << depends.out;
    }
}

// Infos shown too: the hardening tags (no bind-now, no fortified
// functions) are infos.
TEST_F(DebianPackage, LintianFindsNoErrorNoWarningAndNoMissingHardening) {
    const CommandResult lintian =
        RunCommand({"lintian", "--display-info", "--tag-display-limit", "0", Deb()}, {}, 120s);
    ASSERT_NE(lintian.status, -1) << "lintian did not finish";
    EXPECT_EQ(lintian.out.find("E: "), std::string::npos) << lintian.out;
    EXPECT_EQ(lintian.out.find("W: "), std::string::npos) << lintian.out;
    EXPECT_EQ(lintian.out.find("hardening-"), std::string::npos) << lintian.out;
}

// The menu entries, the metainfo and the icons as the desktops read them,
// and the licence as Debian's copyright format names it.
TEST_F(DebianPackage, DesktopFilesPassTheirValidators) {
    TempFolder root;
    const CommandResult unpacked = RunCommand({"dpkg", "-x", Deb(), root.Path()}, {});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    const fs::path share = fs::path(root.Path()) / "usr/share";

    // The menu entry without a remark; the screensavers' entry has the one
    // category those hosts look for, which is no menu's main category (a
    // hint, not a fault).
    const fs::path menuEntry = share / "applications" / QUIRANDEL_APP_ID ".desktop";
    const CommandResult menu = RunCommand({"desktop-file-validate", menuEntry.string()}, {});
    EXPECT_EQ(menu.status, 0) << menu.out << menu.err;
    EXPECT_EQ(menu.out + menu.err, "");
    const CommandResult saver = RunCommand(
        {"desktop-file-validate", (share / "applications/screensavers/quirandel.desktop").string()},
        {});
    EXPECT_EQ(saver.status, 0) << saver.out << saver.err;
    for (const char* remark : {"error:", "warning:"})
        EXPECT_EQ((saver.out + saver.err).find(remark), std::string::npos)
            << saver.out << saver.err;

    const fs::path metainfo = share / "metainfo" / QUIRANDEL_APP_ID ".metainfo.xml";
    const CommandResult appstream =
        RunCommand({"appstreamcli", "validate", "--no-net", "--explain", metainfo.string()}, {});
    EXPECT_EQ(appstream.status, 0) << appstream.out << appstream.err;
    const std::string text = ReadText(metainfo);
    for (const char* part : {"<release version=\"" QUIRANDEL_VERSION "\"",
                             "<binary>quirandel</binary>", "<binary>quirandel-render</binary>",
                             "<project_license>MIT</project_license>", "/title-card.png</image>"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << " not in\n" << text;
    }

    // Every size the hicolor theme is asked for, each a PNG of that size.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const std::string png =
            ReadText(share / "icons/hicolor" / folder / "apps" / QUIRANDEL_APP_ID ".png");
        ASSERT_GE(png.size(), 24u) << folder;
        EXPECT_EQ(png.substr(1, 3), "PNG") << folder;
        const auto word = [&](std::size_t at) {
            return (unsigned(std::uint8_t(png[at])) << 24) |
                   (unsigned(std::uint8_t(png[at + 1])) << 16) |
                   (unsigned(std::uint8_t(png[at + 2])) << 8) | unsigned(std::uint8_t(png[at + 3]));
        };
        EXPECT_EQ(word(16), unsigned(size)) << folder;
        EXPECT_EQ(word(20), unsigned(size)) << folder;
    }
    const CommandResult svg =
        RunCommand({"xmllint", "--noout",
                    (share / "icons/hicolor/scalable/apps" / QUIRANDEL_APP_ID ".svg").string()},
                   {});
    EXPECT_EQ(svg.status, 0) << svg.err;

    const std::string copyright = ReadText(share / "doc/quirandel/copyright");
    EXPECT_NE(
        copyright.find("Files: *\nCopyright: 2026 The QUIRANDEL developers\nLicense: Expat\n"),
        std::string::npos)
        << copyright;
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
