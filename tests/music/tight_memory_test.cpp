// Under a tight address-space limit (prlimit --as) the program never dies of
// a signal: the show goes on, without captions or music where there is too
// little memory for them (saying so), and where it cannot go on at all it
// says why in one line and exits 1.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include "tests/music/music_test_support.h"
#include "tests/support/case_name.h"

namespace quirandel::desktop {
namespace {

// Past the title card, where the fonts and the music have been loaded.
constexpr Milliseconds kRunFor = 4s;
constexpr Milliseconds kEndDeadline = 5s;

struct Limit {
    const char* name;
    int megabytes;
    bool music;
    bool displayProgram;  // --root, with --music FILE when there is music
};

void PrintTo(const Limit& limit, std::ostream* out) {
    *out << limit.name;
}

int LineCount(const std::string& text) {
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        ++count;
    return count;
}

class TightMemory : public testing::TestWithParam<Limit> {};

TEST_P(TightMemory, ShowGoesOnOrEndsWithOneLine) {
    const Limit& limit = GetParam();
    XServer server;
    ASSERT_TRUE(server.Ready()) << server.Error();
    TempFolder home;
    ProgramCopy copy;
    ASSERT_TRUE(copy.Ready());
    if (limit.music) {
        ASSERT_TRUE(WriteFile(copy.MusicPath(), WaveFile(DistinctSamples(kMixerRate))));
    }
    std::vector<std::string> argv{
        "prlimit", "--as=" + std::to_string(std::int64_t(limit.megabytes) << 20), copy.Program()};
    if (limit.displayProgram) argv.push_back("--root");
    if (limit.displayProgram && limit.music) argv.insert(argv.end(), {"--music", copy.MusicPath()});

    ChildProcess program = server.Start(argv, ProgramEnv(home));
    if (const std::optional<int> early = program.WaitForExit(kRunFor)) {
        const std::string said = ComplaintsIn(program.Stderr());
        EXPECT_EQ(*early, 1) << program.Stderr();
        EXPECT_EQ(LineCount(said), 1) << said;
        EXPECT_EQ(said.rfind("quirandel: ", 0), 0u) << said;
        return;
    }
    EXPECT_GT(LitShare(server.Screenshot()), 0.3) << "nothing drawn";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(kEndDeadline), std::optional<int>(0)) << program.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Limits, TightMemory,
                         testing::Values(Limit{"Show20MB", 20, false, false},
                                         Limit{"Show24MBWithMusic", 24, true, false},
                                         Limit{"Show32MB", 32, false, false},
                                         Limit{"Show32MBWithMusic", 32, true, false},
                                         Limit{"Show48MBWithMusic", 48, true, false},
                                         Limit{"Show64MBWithMusic", 64, true, false},
                                         Limit{"Show96MBWithMusic", 96, true, false},
                                         Limit{"DisplayProgram32MB", 32, false, true},
                                         Limit{"DisplayProgram64MBWithMusic", 64, true, true}),
                         CaseName());

}  // namespace
}  // namespace quirandel::desktop
