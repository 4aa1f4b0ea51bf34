// The music of an installed show, whose folder the user cannot write: where
// nothing is beside the program, qr-bgm.wav in the user's configuration
// folder plays instead, found as the base-directory rules find that folder.
// The file beside the program stays first, and the user's folder is held
// to the same rules (a FIFO there is no music and is never opened).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "tests/music/music_test_support.h"
#include "tests/support/case_name.h"

namespace quirandel::desktop {
namespace {

namespace fs = std::filesystem;

constexpr Milliseconds kTitleCard = 3500ms;
constexpr Milliseconds kExitDeadline = 5s;
constexpr int kPeriodFrames = kMixerRate / 4;

// Which of the two tunes of a case came out.
enum class Heard { Silence, Beside, UserFolder, Other };

const char* Name(Heard heard) {
    switch (heard) {
        case Heard::Silence:
            return "silence";
        case Heard::Beside:
            return "the tune beside the program";
        case Heard::UserFolder:
            return "the tune of the user's folder";
        case Heard::Other:
            return "something else";
    }
    return "?";
}

enum class ConfigHome { Unset, Empty, Absolute, Relative };

// Each case puts the user's tune in a folder under the home folder, and
// may put another tune where the user's must not be looked for.
struct UserFolderCase {
    const char* name;
    ConfigHome configHome;  // Absolute and Relative name <home>/settings
    const char* tuneAt;     // under the home folder
    const char* trapAt;     // under the home folder; "" for none
    bool fifo = false;      // a FIFO in place of the user's tune
    bool tuneBeside = false;
    Heard expected = Heard::UserFolder;
};

constexpr const char* kConfigTune = ".config/quirandel/qr-bgm.wav";
constexpr const char* kSettingsTune = "settings/quirandel/qr-bgm.wav";

const UserFolderCase kCases[] = {
    {"ConfigHomeUnset", ConfigHome::Unset, kConfigTune, ""},
    {"ConfigHomeEmpty", ConfigHome::Empty, kConfigTune, ""},
    {"ConfigHomeAbsolute", ConfigHome::Absolute, kSettingsTune, kConfigTune},
    // A relative value is not a base folder, even one that leads to a tune.
    {"ConfigHomeRelativeIsIgnored", ConfigHome::Relative, kConfigTune, kSettingsTune},
    {"BesideTheProgramComesFirst", ConfigHome::Unset, kConfigTune, "", false, true, Heard::Beside},
    {"AFifoIsNoMusic", ConfigHome::Unset, kConfigTune, "", true, false, Heard::Silence},
};

class UserMusicFolder : public MusicStage<testing::TestWithParam<UserFolderCase>> {
  protected:
    std::string Home(const std::string& relative) const { return home_.Path() + "/" + relative; }
};

// The tune that makes up the start of `output`'s sound, if any.
Heard Identify(const std::vector<std::int16_t>& output, const std::vector<std::int16_t>& beside,
               const std::vector<std::int16_t>& user) {
    std::size_t start = 0;
    while (start < output.size() && output[start] == 0)
        ++start;
    if (start == output.size()) return Heard::Silence;
    const auto follows = [&](const std::vector<std::int16_t>& tune) {
        if (output.size() - start < tune.size()) return false;
        return std::equal(tune.begin(), tune.end(), output.begin() + std::ptrdiff_t(start));
    };
    if (follows(beside)) return Heard::Beside;
    if (follows(user)) return Heard::UserFolder;
    return Heard::Other;
}

TEST_P(UserMusicFolder, PlaysWhatTheRulesFind) {
    const UserFolderCase& c = GetParam();
    // Two tunes told apart by their first samples: one negated.
    const std::vector<std::int16_t> beside = DistinctSamples(kPeriodFrames);
    std::vector<std::int16_t> user = beside;
    for (std::int16_t& sample : user)
        sample = static_cast<std::int16_t>(-sample);

    if (c.tuneBeside) {
        ASSERT_TRUE(WriteFile(copy_.MusicPath(), WaveFile(beside)));
    }
    const fs::path tune = Home(c.tuneAt);
    fs::create_directories(tune.parent_path());
    if (c.fifo) {
        ASSERT_EQ(mkfifo(tune.c_str(), 0600), 0);
    } else {
        ASSERT_TRUE(WriteFile(tune.string(), WaveFile(user)));
    }
    if (c.trapAt[0] != '\0') {
        const fs::path trap = Home(c.trapAt);
        fs::create_directories(trap.parent_path());
        ASSERT_TRUE(WriteFile(trap.string(), WaveFile({beside.rbegin(), beside.rend()})));
    }

    EnvChanges env = ProgramEnv(home_);
    switch (c.configHome) {
        case ConfigHome::Unset:
            env.push_back({"XDG_CONFIG_HOME", std::nullopt});
            break;
        case ConfigHome::Empty:
            env.push_back({"XDG_CONFIG_HOME", ""});
            break;
        case ConfigHome::Absolute:
            env.push_back({"XDG_CONFIG_HOME", Home("settings")});
            break;
        case ConfigHome::Relative:
            // The same folder as Absolute, from the working folder the
            // program starts in (this process's). Kept short: fontconfig,
            // which reads the variable too, leaks a little for a relative
            // one of some 90 characters or more.
            env.push_back(
                {"XDG_CONFIG_HOME", fs::relative(Home("settings"), fs::current_path()).string()});
            break;
    }
    ChildProcess program = server_.Start({copy_.Program()}, env);
    ASSERT_TRUE(WaitForProgramWindow(server_, program).has_value()) << program.Stderr();
    std::this_thread::sleep_for(kTitleCard);
    ASSERT_TRUE(program.Running()) << program.Stderr();
    ASSERT_TRUE(server_.Click(1));
    EXPECT_EQ(program.WaitForExit(kExitDeadline), std::optional<int>(0)) << program.Stderr();
    EXPECT_EQ(ComplaintsIn(program.Stderr()), "");

    const Heard heard = Identify(ReadSamples(SoundFile(home_)), beside, user);
    EXPECT_EQ(heard, c.expected) << "heard " << Name(heard) << ", expected " << Name(c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, UserMusicFolder, testing::ValuesIn(kCases), CaseName());

}  // namespace
}  // namespace quirandel::desktop
