// The display program plays music only when asked: the music file beside
// the program is left alone, `--music FILE` loops FILE, and a FILE that
// cannot be played (damaged headers too) is silence with the show going on
// and nothing said.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/music/music_test_support.h"
#include "tests/support/case_name.h"

namespace quirandel::desktop {
namespace {

// Past the title card: many periods of music if there is any.
constexpr Milliseconds kRunFor = 3500ms;
constexpr Milliseconds kEndDeadline = 2s;
constexpr int kPeriodFrames = kMixerRate / 4;

// How many samples from the first sound on follow `period` over and over.
std::size_t LoopedSamples(const std::vector<std::int16_t>& output,
                          const std::vector<std::int16_t>& period) {
    std::size_t start = 0;
    while (start < output.size() && output[start] == 0)
        ++start;
    std::size_t at = start;
    while (at < output.size() && output[at] == period[(at - start) % period.size()])
        ++at;
    return at - start;
}

enum class Music { None, Looped };

struct Case {
    const char* name;
    // What is put beside the program under the music's name, and at FILE.
    bool fileBeside;
    std::string atFile;             // "": nothing there
    std::vector<std::string> args;  // "FILE" stands for the path
    Music expected;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class DisplayProgramMusic : public testing::TestWithParam<Case> {};

TEST_P(DisplayProgramMusic, PlaysOnlyTheFileItIsGiven) {
    const Case& c = GetParam();
    XServer server({.windowManager = false});
    ASSERT_TRUE(server.Ready()) << server.Error();
    TempFolder home;
    ProgramCopy copy;
    ASSERT_TRUE(copy.Ready());
    const std::vector<std::int16_t> period = DistinctSamples(kPeriodFrames);
    const std::string music = WaveFile(period);
    const std::string file = home.Path() + "/chosen.wav";
    EXPECT_TRUE(!c.fileBeside || WriteFile(copy.MusicPath(), music));
    EXPECT_TRUE(c.atFile != "music" || WriteFile(file, music));
    EXPECT_TRUE(c.atFile != "broken" || WriteFile(file, "RIFF, but not a wave at all"));
    const std::string damaged = DamagedWaveBytes(c.atFile);
    EXPECT_TRUE(damaged.empty() || WriteFile(file, damaged));

    std::vector<std::string> argv{copy.Program()};
    for (const std::string& arg : c.args)
        argv.push_back(arg == "FILE" ? file : arg);
    ChildProcess program = server.Start(argv, ProgramEnv(home));
    std::this_thread::sleep_for(kRunFor);
    ASSERT_TRUE(program.Running()) << program.Stderr();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(kEndDeadline), std::optional<int>(0));
    EXPECT_EQ(ComplaintsIn(program.Stderr()), "");

    const std::vector<std::int16_t> output = ReadSamples(SoundFile(home));
    if (c.expected == Music::Looped) {
        EXPECT_GE(LoopedSamples(output, period), 8 * period.size())
            << "of " << output.size() << " samples written";
    } else {
        EXPECT_EQ(LoopedSamples(output, period), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DisplayProgramMusic,
    testing::Values(
        Case{"NotAskedForWithTheFileBeside", true, "", {"--root"}, Music::None},
        Case{"AskedFor", false, "music", {"--root", "--music", "FILE"}, Music::Looped},
        Case{"AskedForAndBroken", true, "broken", {"-root", "-music", "FILE"}, Music::None},
        Case{"AskedForWithNoChannels",
             false,
             "NoChannels",
             {"--root", "--music", "FILE"},
             Music::None},
        Case{"AskedForWithFourBillionLoops",
             false,
             "FourBillionSampleLoops",
             {"--root", "--music", "FILE"},
             Music::None}),
    CaseName());

}  // namespace
}  // namespace quirandel::desktop
