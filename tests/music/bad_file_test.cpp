// Whatever sits under the music's name, the show starts on time, draws, and
// gives the desktop back on a click. Names that are not a regular file
// (through links) count as no music: no sound device is opened, and a FIFO
// is never opened, so it cannot hang the show. A wave whose headers would
// bring the mixer down is silence.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <random>

#include "tests/music/music_test_support.h"
#include "tests/support/case_name.h"

namespace quirandel::desktop {
namespace {

constexpr Milliseconds kUsualStart = 5s;
constexpr Milliseconds kTitleCard = 3500ms;
constexpr Milliseconds kExitDeadline = 5s;

std::string RandomBytes(std::size_t count) {
    std::mt19937 generator(7);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xff);
    return bytes;
}

// The start of a real PNG: signature and a 1 x 1 header chunk.
std::string PngStart() {
    static const unsigned char kBytes[] = {
        0x89, 'P',  'N',  'G', '\r', '\n', 0x1a, '\n', 0,   0,   0,   13,   'I',  'H',  'D',
        'R',  0,    0,    0,   1,    0,    0,    0,    1,   8,   2,   0,    0,    0,    0x90,
        0x77, 0x53, 0xde, 0,   0,    0,    0,    'I',  'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
    return std::string(reinterpret_cast<const char*>(kBytes), sizeof(kBytes));
}

bool IsFifo(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Opening a FIFO for writing without blocking fails unless a reader has it open.
bool SomeoneReads(const std::string& fifo) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

struct BadMusic {
    const char* name;
    // Puts the thing at `path`, in the program's `folder`.
    std::function<bool(const std::string& path, const std::string& folder)> make;
    // Whether the name counts as a file, so that the play request goes out
    // and the device is opened (to play nothing).
    bool countsAsFile;
};

void PrintTo(const BadMusic& music, std::ostream* out) {
    *out << music.name;
}

bool Bytes(const std::string& path, const std::string& bytes) {
    return WriteFile(path, bytes);
}

const BadMusic kBadMusic[] = {
    {"Missing", [](const std::string&, const std::string&) { return true; }, false},
    {"Empty", [](const std::string& p, const std::string&) { return Bytes(p, ""); }, true},
    {"HeaderWithoutData",
     [](const std::string& p, const std::string&) { return Bytes(p, WaveHeader(0)); }, true},
    {"TruncatedData",
     [](const std::string& p, const std::string&) {
         // Claims a second, holds a few milliseconds.
         return Bytes(p, WaveHeader(kMixerRate * kBytesPerFrame) + RandomBytes(1000));
     },
     true},
    {"RandomBytes",
     [](const std::string& p, const std::string&) { return Bytes(p, RandomBytes(65536)); }, true},
    {"PngImage", [](const std::string& p, const std::string&) { return Bytes(p, PngStart()); },
     true},
    {"Text",
     [](const std::string& p, const std::string&) { return Bytes(p, "not a sound at all\n"); },
     true},
    {"Directory",
     [](const std::string& p, const std::string&) { return mkdir(p.c_str(), 0755) == 0; }, false},
    {"Fifo", [](const std::string& p, const std::string&) { return mkfifo(p.c_str(), 0644) == 0; },
     false},
    {"DanglingLink",
     [](const std::string& p, const std::string& folder) {
         return symlink((folder + "/gone.wav").c_str(), p.c_str()) == 0;
     },
     false},
    {"LinkToADirectory",
     [](const std::string& p, const std::string& folder) {
         return mkdir((folder + "/sounds").c_str(), 0755) == 0 &&
                symlink((folder + "/sounds").c_str(), p.c_str()) == 0;
     },
     false},
};

class BadMusicFile : public MusicStage<testing::TestWithParam<BadMusic>> {
  protected:
    void SetUp() override {
        MusicStage::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(GetParam().make(copy_.MusicPath(), copy_.Folder()));
    }
};

TEST_P(BadMusicFile, ShowStartsDrawsAndEndsOnAClick) {
    const Clock::time_point start = Clock::now();
    ChildProcess program = server_.Start({copy_.Program()}, ProgramEnv(home_));
    ASSERT_TRUE(WaitForProgramWindow(server_, program, 30s).has_value()) << program.Stderr();
    EXPECT_LT(Clock::now() - start, kUsualStart);

    // The backdrop and the title card cover the screen.
    EXPECT_TRUE(WaitUntil([&] { return LitShare(server_.Screenshot()) > 0.3; }, 5s, 200ms))
        << "nothing drawn";
    std::this_thread::sleep_for(kTitleCard);
    // Strokes come and go: the show is running, not stuck.
    const Image before = server_.Screenshot();
    ASSERT_FALSE(before.Empty());
    EXPECT_TRUE(WaitUntil([&] { return server_.Screenshot().rgb != before.rgb; }, 5s, 300ms))
        << "the screen stays the same";

    // A FIFO that the show held open for reading would take a writer.
    if (IsFifo(copy_.MusicPath())) {
        EXPECT_FALSE(SomeoneReads(copy_.MusicPath()));
    }

    ASSERT_TRUE(program.Running()) << program.Stderr();
    ASSERT_TRUE(server_.Click(1));
    EXPECT_EQ(program.WaitForExit(kExitDeadline), std::optional<int>(0)) << program.Stderr();
    EXPECT_EQ(ComplaintsIn(program.Stderr()), "");
    const Point centre{server_.Screen().width / 2, server_.Screen().height / 2};
    EXPECT_EQ(server_.PointerLocation(), std::optional<Point>(centre));

    EXPECT_EQ(FileSize(SoundFile(home_)) >= 0, GetParam().countsAsFile)
        << "sound device opened: " << (FileSize(SoundFile(home_)) >= 0);
}

INSTANTIATE_TEST_SUITE_P(UnderTheMusicName, BadMusicFile, testing::ValuesIn(kBadMusic), CaseName());

std::vector<BadMusic> DamagedWaveCases() {
    std::vector<BadMusic> cases;
    for (const DamagedWave& wave : DamagedWaves()) {
        const std::string bytes = wave.bytes;
        cases.push_back(
            {wave.name,
             [bytes](const std::string& p, const std::string&) { return Bytes(p, bytes); }, true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(DamagedWave, BadMusicFile, testing::ValuesIn(DamagedWaveCases()),
                         CaseName());

}  // namespace
}  // namespace quirandel::desktop
