// The music as it reaches the sound device (SDL's disk driver writes it to a
// file): a wave beside the program plays over and over while the show runs
// and stops with it; without a playable file nothing is played and the show
// runs as ever.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "tests/desktop/show_checks.h"

namespace quirandel::desktop {
namespace {

namespace fs = std::filesystem;

// The mixer's output format, so the wave reaches the device sample for
// sample: 44100 frames a second, two channels of signed 16 bits.
constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * 2;
// A short tone whose loudness rises through it: no stretch of it looks like
// another, so each repeat can be found exactly.
constexpr int kToneFrames = kRate * 3 / 10;
// Where the first repeat starts is looked for this far into the output.
constexpr int kSearchFrames = kRate * 2;
constexpr int kTolerance = 1;

std::vector<std::int16_t> ToneSamples() {
    std::vector<std::int16_t> samples;
    for (int frame = 0; frame < kToneFrames; ++frame) {
        const double t = double(frame) / kRate;
        const double loudness = 4000 + 20000.0 * frame / kToneFrames;
        const double wave = std::cos(2 * M_PI * 440 * t);
        samples.push_back(static_cast<std::int16_t>(std::lround(loudness * wave)));
        samples.push_back(static_cast<std::int16_t>(std::lround(-0.5 * loudness * wave)));
    }
    return samples;
}

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A canonical 44-byte-header PCM wave file.
std::string WaveFile(const std::vector<std::int16_t>& samples) {
    const std::uint32_t dataBytes = samples.size() * 2;
    std::string wave = "RIFF";
    PutLittleEndian(wave, 36 + dataBytes, 4);
    wave += "WAVEfmt ";
    PutLittleEndian(wave, 16, 4);
    PutLittleEndian(wave, 1, 2);  // PCM
    PutLittleEndian(wave, kChannels, 2);
    PutLittleEndian(wave, kRate, 4);
    PutLittleEndian(wave, kRate * kBytesPerFrame, 4);
    PutLittleEndian(wave, kBytesPerFrame, 2);
    PutLittleEndian(wave, 16, 2);
    wave += "data";
    PutLittleEndian(wave, dataBytes, 4);
    for (const std::int16_t sample : samples)
        PutLittleEndian(wave, static_cast<std::uint16_t>(sample), 2);
    return wave;
}

std::vector<std::int16_t> ReadSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                               (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return samples;
}

bool SameSamples(const std::vector<std::int16_t>& output, std::size_t at,
                 const std::vector<std::int16_t>& tone, std::size_t count) {
    if (at + count > output.size()) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (std::abs(output[at + i] - tone[i]) > kTolerance) return false;
    }
    return true;
}

// How many whole copies of `tone` follow one another in `output`, from the
// first place the tone begins.
int CountRepeats(const std::vector<std::int16_t>& output, const std::vector<std::int16_t>& tone) {
    const std::size_t probe = 64 * kChannels;
    const std::size_t searchEnd = std::min<std::size_t>(output.size(), kSearchFrames * kChannels);
    for (std::size_t start = 0; start < searchEnd; start += kChannels) {
        if (!SameSamples(output, start, tone, probe)) continue;
        int repeats = 0;
        while (SameSamples(output, start + repeats * tone.size(), tone, tone.size()))
            ++repeats;
        return repeats;
    }
    return 0;
}

std::uintmax_t SizeOf(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
}

// The program copied into a folder of its own, where a music file can be
// put beside it.
class MusicBesideTheProgram : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.Path().empty());
        std::error_code error;
        fs::copy_file(ProgramPath(), Program(), error);
        ASSERT_FALSE(error) << "cannot copy the program: " << error.message();
    }

    std::string Program() const { return folder_.Path() + "/quirandel"; }
    std::string MusicFile() const { return folder_.Path() + "/qr-bgm.wav"; }
    std::string Sound() const { return SoundFile(show_.home); }

    // Runs the show until a figure grows, then ends it with a click.
    void RunShowAndClick() {
        ASSERT_TRUE(show_.Start({}, Program())) << show_.Problem();
        ASSERT_FALSE(WaitForGrowingFigure(show_.server, show_.windowShown).Empty())
            << "the show draws no figure" << KeepScreenshot(show_.server.Screenshot(), "no-figure");
        ASSERT_TRUE(show_.server.Click(1));
        EXPECT_EQ(show_.EndsWithin(kEndDeadline), std::optional<int>(0)) << show_.program.Stderr();
        EXPECT_EQ(show_.program.Stderr(), "");
    }

    TempFolder folder_;
    ShowOnDesktop show_;
};

TEST_F(MusicBesideTheProgram, PlaysOverAndOverWhileTheShowRunsAndStopsWithIt) {
    const std::vector<std::int16_t> tone = ToneSamples();
    {
        std::ofstream wave(MusicFile(), std::ios::binary);
        wave << WaveFile(tone);
        ASSERT_TRUE(wave.good());
    }
    ASSERT_TRUE(show_.Start({}, Program())) << show_.Problem();

    // The sound goes on through the title card.
    const std::uintmax_t early = SizeOf(Sound());
    EXPECT_TRUE(WaitUntil([&] { return SizeOf(Sound()) > early + tone.size() * 2; }, 5s))
        << "sound written: " << early << " bytes, then " << SizeOf(Sound());
    ASSERT_FALSE(WaitForGrowingFigure(show_.server, show_.windowShown).Empty())
        << "the show draws no figure" << KeepScreenshot(show_.server.Screenshot(), "no-figure");
    ASSERT_TRUE(show_.server.Click(1));
    EXPECT_EQ(show_.EndsWithin(kEndDeadline), std::optional<int>(0)) << show_.program.Stderr();

    const std::uintmax_t atEnd = SizeOf(Sound());
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(SizeOf(Sound()), atEnd) << "sound is still written after the show ended";

    // Three seconds of title card alone hold ten copies of the tone.
    const std::vector<std::int16_t> output = ReadSamples(Sound());
    const int repeats = CountRepeats(output, tone);
    EXPECT_GE(repeats, 5) << "the tone follows itself " << repeats << " times in "
                          << output.size() / kChannels << " frames of sound";
}

// What stands where the music file would be, when it is not a wave that
// can be played.
enum class NoMusic { Missing, Folder, Fifo, Garbage };

void PrintTo(NoMusic kind, std::ostream* out) {
    constexpr const char* kNames[] = {"Missing", "Folder", "Fifo", "Garbage"};
    *out << kNames[static_cast<int>(kind)];
}

class WithoutPlayableMusic : public MusicBesideTheProgram,
                             public testing::WithParamInterface<NoMusic> {
  protected:
    bool PutInPlace(NoMusic kind) {
        switch (kind) {
            case NoMusic::Missing:
                return true;
            case NoMusic::Folder:
                return fs::create_directory(MusicFile());
            case NoMusic::Fifo:
                return mkfifo(MusicFile().c_str(), 0600) == 0;
            case NoMusic::Garbage: {
                std::ofstream file(MusicFile(), std::ios::binary);
                file << "RIFF this is not a wave at all \x01\x02\x03";
                return file.good();
            }
        }
        return false;
    }
};

TEST_P(WithoutPlayableMusic, TheShowRunsAndEndsAsEver) {
    ASSERT_TRUE(PutInPlace(GetParam()));
    RunShowAndClick();
    // Only a file that looks like a wave gets as far as the sound device.
    if (GetParam() != NoMusic::Garbage) {
        EXPECT_EQ(SizeOf(Sound()), 0u) << "sound was written to " << Sound();
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WithoutPlayableMusic,
                         testing::Values(NoMusic::Missing, NoMusic::Folder, NoMusic::Fifo,
                                         NoMusic::Garbage),
                         [](const testing::TestParamInfo<NoMusic>& info) {
                             return testing::PrintToString(info.param);
                         });

}  // namespace
}  // namespace quirandel::desktop
