#include <gtest/gtest.h>

#include <optional>

#include "tests/show/show_rig.h"
#include "tests/support/case_name.h"

namespace quirandel::testing {
namespace {

struct MusicCase {
    const char* name;
    std::optional<std::string> programFolder;
    FileLookup lookup;
    std::string askedPath;  // "" when no lookup is expected to matter
    bool playRequest;
    int musicOn;
};

class StartMusicSteps : public ::testing::TestWithParam<MusicCase> {};

// The play request goes out when the file is there or the lookup failed;
// only a request made with no error on the way makes the exit stop it.
TEST_P(StartMusicSteps, DecideThePlayRequestAndTheStop) {
    const MusicCase c = GetParam();
    VirtualScreen screen = SmallScreen();
    screen.programFolder = c.programFolder;
    std::string asked;
    screen.lookUp = [&](const std::string& path) {
        asked = path;
        return c.lookup;
    };
    ShowRig rig(screen);
    rig.backend.ClickAt(5000);
    ASSERT_TRUE(rig.RunUntil(100000));

    EXPECT_EQ(asked, c.askedPath);
    EXPECT_EQ(rig.form.MusicOn, c.musicOn);
    std::vector<std::string> sounds;
    if (c.playRequest) sounds.push_back("loop " + c.askedPath);
    if (c.musicOn == 1) sounds.push_back("stop");
    EXPECT_EQ(rig.backend.SoundLog(), sounds);
    EXPECT_TRUE(rig.backend.PointerVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartMusicSteps,
    ::testing::Values(
        MusicCase{"present", "/opt/q", FileLookup::RegularFile, "/opt/q/qr-bgm.wav", true, 1},
        MusicCase{"absent", "/opt/q", FileLookup::NoFile, "/opt/q/qr-bgm.wav", false, 0},
        MusicCase{"rootFolder", "/", FileLookup::RegularFile, "/qr-bgm.wav", true, 1},
        MusicCase{"trailingSeparator", "/opt/q/", FileLookup::RegularFile, "/opt/q/qr-bgm.wav",
                  true, 1},
        MusicCase{"lookupFails", "/opt/q", FileLookup::Failed, "/opt/q/qr-bgm.wav", true, 0},
        MusicCase{"folderUnreadable", std::nullopt, FileLookup::RegularFile, "/qr-bgm.wav", true,
                  0},
        MusicCase{"folderUnreadableNoFile", std::nullopt, FileLookup::NoFile, "/qr-bgm.wav", false,
                  0}),
    CaseName());

}  // namespace
}  // namespace quirandel::testing
