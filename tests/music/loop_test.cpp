// The music on the real program through SDL's disk audio driver: the file
// comes out looped sample for sample and stops with the show, a compressed
// wave too; without the file no device is opened; neither a sound server
// that never answers nor a music file too large to decode holds the title
// card back or the exit.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "tests/music/music_test_support.h"

namespace quirandel::desktop {
namespace {

// The title card holds input back for three seconds.
constexpr Milliseconds kTitleCard = 3500ms;
constexpr Milliseconds kExitDeadline = 5s;
// What a click costs when nothing holds it up: a pause, the window given
// back, the process ended; generous for a busy machine.
constexpr Milliseconds kPromptExit = 2s;
// A quarter of a second: many periods in one run, each long enough that a
// misplaced seam cannot pass for the pattern.
constexpr int kPeriodFrames = kMixerRate / 4;

// How the disk driver's output splits into silence, the looped pattern and
// silence again.
struct LoopReading {
    std::size_t leadingSilence = 0;  // samples before the pattern starts
    std::size_t patternSamples = 0;  // samples that follow the pattern, seams included
    std::size_t trailingSilence = 0;
    std::size_t strayAt = 0;  // first sample that is none of these; 0 if none
};

LoopReading ReadLoop(const std::vector<std::int16_t>& output,
                     const std::vector<std::int16_t>& period) {
    LoopReading reading;
    std::size_t at = 0;
    while (at < output.size() && output[at] == 0)
        ++at;
    reading.leadingSilence = at;
    while (at < output.size() &&
           output[at] == period[(at - reading.leadingSilence) % period.size()])
        ++at;
    reading.patternSamples = at - reading.leadingSilence;
    const std::size_t tail = at;
    while (at < output.size() && output[at] == 0)
        ++at;
    reading.trailingSilence = at - tail;
    if (at < output.size()) reading.strayAt = at;
    return reading;
}

class MusicOnDesktop : public MusicStage<testing::Test> {
  protected:
    ChildProcess StartProgram(const EnvChanges& extra = {}) {
        EnvChanges env = ProgramEnv(home_);
        env.insert(env.end(), extra.begin(), extra.end());
        return server_.Start({copy_.Program()}, env);
    }

    // After the title card: a click, a clean exit, the pointer in the middle.
    void ClickAndExpectCleanExit(ChildProcess& program, Milliseconds deadline = kExitDeadline) {
        ASSERT_TRUE(program.Running()) << program.Stderr();
        ASSERT_TRUE(server_.Click(1));
        EXPECT_EQ(program.WaitForExit(deadline), std::optional<int>(0)) << program.Stderr();
        EXPECT_EQ(ComplaintsIn(program.Stderr()), "");
        const Point centre{server_.Screen().width / 2, server_.Screen().height / 2};
        EXPECT_EQ(server_.PointerLocation(), std::optional<Point>(centre));
    }

    std::string SoundOutput() const { return SoundFile(home_); }
};

TEST_F(MusicOnDesktop, LoopsTheFileSampleForSampleAndStopsWithTheShow) {
    const std::vector<std::int16_t> period = DistinctSamples(kPeriodFrames);
    ASSERT_TRUE(WriteFile(copy_.MusicPath(), WaveFile(period)));

    ChildProcess program = StartProgram();
    ASSERT_TRUE(WaitForProgramWindow(server_, program).has_value()) << program.Stderr();
    std::this_thread::sleep_for(kTitleCard);
    ClickAndExpectCleanExit(program);

    // The process has ended: nothing more is written.
    const long long sizeAtExit = FileSize(SoundOutput());
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(FileSize(SoundOutput()), sizeAtExit);

    const std::vector<std::int16_t> output = ReadSamples(SoundOutput());
    const LoopReading reading = ReadLoop(output, period);
    EXPECT_EQ(reading.strayAt, 0u)
        << "a sample that is neither the pattern nor silence, of " << output.size();
    // The show ran for over three seconds: a dozen periods, each seam exact.
    EXPECT_GE(reading.patternSamples, 8 * period.size())
        << "silence first: " << reading.leadingSilence << ", pattern: " << reading.patternSamples
        << ", silence after: " << reading.trailingSilence << " of " << output.size();
    // The music starts before the window shows, not seconds later.
    EXPECT_LT(reading.leadingSilence, static_cast<std::size_t>(kMixerRate * kMixerChannels));
}

// The mixer streams only plain samples; an IMA ADPCM wave is decoded whole
// first. Every block starts on the frame its header holds, so the blocks
// show in the output in their places without decoding them here.
TEST_F(MusicOnDesktop, LoopsACompressedWaveDecodedWhole) {
    constexpr int kBlocks = 6;  // over a quarter of a second
    std::vector<std::int16_t> blockStarts;
    std::string blocks;
    for (int block = 0; block < kBlocks; ++block) {
        const std::int16_t first[kMixerChannels] = {static_cast<std::int16_t>(1000 + block),
                                                    static_cast<std::int16_t>(-2000 - block)};
        blockStarts.insert(blockStarts.end(), std::begin(first), std::end(first));
        blocks += AdpcmBlock(first, static_cast<std::uint32_t>(block));
    }
    ASSERT_TRUE(WriteFile(copy_.MusicPath(),
                          AdpcmWaveHeader(static_cast<std::uint32_t>(blocks.size())) + blocks));

    ChildProcess program = StartProgram();
    ASSERT_TRUE(WaitForProgramWindow(server_, program).has_value()) << program.Stderr();
    std::this_thread::sleep_for(kTitleCard);
    ClickAndExpectCleanExit(program);

    const std::vector<std::int16_t> output = ReadSamples(SoundOutput());
    const auto sound = [](std::int16_t sample) { return sample != 0; };
    const std::size_t start = std::find_if(output.begin(), output.end(), sound) - output.begin();
    const std::size_t end = output.rend() - std::find_if(output.rbegin(), output.rend(), sound);
    const std::size_t period = std::size_t(kBlocks) * kAdpcmBlockFrames * kMixerChannels;
    const std::size_t played = end > start ? end - start : 0;
    ASSERT_GE(played, 8 * period) << "sound from " << start << " to " << end << " of "
                                  << output.size();
    EXPECT_LT(start, static_cast<std::size_t>(kMixerRate * kMixerChannels));
    for (int block = 0; block < kBlocks; ++block) {
        for (int channel = 0; channel < kMixerChannels; ++channel) {
            const std::size_t at =
                start + (std::size_t(block) * kAdpcmBlockFrames) * kMixerChannels + channel;
            EXPECT_EQ(output[at], blockStarts[std::size_t(block) * kMixerChannels + channel])
                << "block " << block << ", channel " << channel;
        }
    }
    // Looped seam after seam with the file's length.
    std::size_t strayAt = 0;
    for (std::size_t at = start; at + period < end && strayAt == 0; ++at) {
        if (output[at] != output[at + period]) strayAt = at;
    }
    EXPECT_EQ(strayAt, 0u) << "the sound does not repeat with the file's length";
}

// A gigabyte of IMA ADPCM (sparse: no disk is used) would take four decoded
// whole: the show runs beside it, and a click ends it at once.
TEST_F(MusicOnDesktop, AHugeCompressedWaveHoldsBackNeitherMemoryNorTheExit) {
    constexpr std::uint32_t kDataBytes = 1u << 30;
    const std::string header = AdpcmWaveHeader(kDataBytes);
    ASSERT_TRUE(WriteFile(copy_.MusicPath(), header));
    ASSERT_EQ(truncate(copy_.MusicPath().c_str(), off_t(header.size()) + kDataBytes), 0);

    ChildProcess program = StartProgram();
    ASSERT_TRUE(WaitForProgramWindow(server_, program).has_value()) << program.Stderr();
    EXPECT_TRUE(WaitUntil([&] { return LitShare(server_.Screenshot()) > 0.3; }, 5s, 200ms))
        << "no title card on the screen";
    std::this_thread::sleep_for(kTitleCard);

    // The show itself takes some tens of megabytes.
    const std::optional<long long> peak = StatusBytes(program.Pid(), "VmHWM");
    ASSERT_TRUE(peak.has_value());
    EXPECT_LT(*peak, 256ll << 20);
    ClickAndExpectCleanExit(program, kPromptExit);
}

TEST_F(MusicOnDesktop, WithoutTheFileNoSoundDeviceIsOpened) {
    ChildProcess program = StartProgram();
    ASSERT_TRUE(WaitForProgramWindow(server_, program).has_value()) << program.Stderr();
    std::this_thread::sleep_for(kTitleCard);
    ClickAndExpectCleanExit(program);
    EXPECT_EQ(FileSize(SoundOutput()), -1) << "the disk driver was opened";
}

// A sound server that takes the connection and never answers: the sound
// library waits half a minute before it gives up.
class SilentSoundServer {
  public:
    explicit SilentSoundServer(const std::string& path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (fd_ < 0 || path.size() >= sizeof(address.sun_path)) return;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ready_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                 listen(fd_, 16) == 0;
    }
    ~SilentSoundServer() {
        if (fd_ >= 0) close(fd_);
        unlink(path_.c_str());
    }
    SilentSoundServer(const SilentSoundServer&) = delete;
    SilentSoundServer& operator=(const SilentSoundServer&) = delete;
    bool Ready() const { return ready_; }

  private:
    std::string path_;
    int fd_ = -1;
    bool ready_ = false;
};

TEST_F(MusicOnDesktop, AHungSoundServerHoldsBackNeitherTheTitleCardNorTheExit) {
    ASSERT_TRUE(WriteFile(copy_.MusicPath(), WaveFile(DistinctSamples(kPeriodFrames))));
    const std::string socketPath = home_.Path() + "/pulse.sock";
    SilentSoundServer soundServer(socketPath);
    ASSERT_TRUE(soundServer.Ready());

    const Clock::time_point start = Clock::now();
    ChildProcess program =
        StartProgram({{"SDL_AUDIODRIVER", "pulseaudio"}, {"PULSE_SERVER", "unix:" + socketPath}});
    ASSERT_TRUE(WaitForProgramWindow(server_, program, 40s).has_value()) << program.Stderr();
    // Without music the window is up in well under a second; the sound
    // library would hold it back for thirty.
    EXPECT_LT(Clock::now() - start, 8s);
    EXPECT_TRUE(WaitUntil([&] { return LitShare(server_.Screenshot()) > 0.3; }, 5s, 200ms))
        << "no title card on the screen";

    std::this_thread::sleep_for(kTitleCard);
    ClickAndExpectCleanExit(program);
}

}  // namespace
}  // namespace quirandel::desktop
