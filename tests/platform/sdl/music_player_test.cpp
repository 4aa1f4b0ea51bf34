// The music player's sound thread on SDL's disk audio driver: music that
// plays and stops, and requests that race the opening of the device and the
// loading of the file. scripts/test.sh also runs these under
// ThreadSanitizer, for the thread and the lock it shares with the show.
#include "platform/sdl/music_player.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace quirandel {
namespace {

namespace fs = std::filesystem;

constexpr Milliseconds kGenerous(30000);

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += char((value >> (8 * i)) & 0xFF);
    }
}

// `frames` of a 16-bit stereo tone at 44.1 kHz, as a PCM wave.
std::string ToneWave(int frames) {
    const std::uint32_t dataBytes = std::uint32_t(frames) * 4;
    std::string wave = "RIFF";
    PutLittleEndian(wave, 36 + dataBytes, 4);
    wave += "WAVEfmt ";
    PutLittleEndian(wave, 16, 4);
    PutLittleEndian(wave, 1, 2);  // PCM
    PutLittleEndian(wave, 2, 2);  // channels
    PutLittleEndian(wave, 44100, 4);
    PutLittleEndian(wave, 44100 * 4, 4);
    PutLittleEndian(wave, 4, 2);
    PutLittleEndian(wave, 16, 2);
    wave += "data";
    PutLittleEndian(wave, dataBytes, 4);
    for (int i = 0; i < frames; ++i) {
        const std::uint32_t sample = (i % 100 < 50 ? 8000 : 0x10000 - 8000);
        PutLittleEndian(wave, sample, 2);
        PutLittleEndian(wave, sample, 2);
    }
    return wave;
}

class MusicPlayerThread : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.Path().empty());
        std::ofstream(tone_, std::ios::binary) << ToneWave(11025);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", sound_.c_str(), 1);
    }

    // What the driver has written so far.
    std::uintmax_t SoundBytes() const {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(sound_, error);
        return error ? 0 : size;
    }

    // Close() says no while the sound thread opens the device or loads a
    // file; a show that ends then leaves it behind, a test waits.
    static bool Closes(MusicPlayer& player) {
        return WaitUntil([&player] { return player.Close(); }, kGenerous, Milliseconds(10));
    }

    const TempFolder folder_;
    const std::string tone_ = folder_.Path() + "/tone.wav";
    const std::string sound_ = folder_.Path() + "/sound.raw";
};

TEST_F(MusicPlayerThread, PlaysUntilStoppedThenLetsTheDeviceGo) {
    const auto player = std::make_shared<MusicPlayer>();
    MusicPlayer::Play(player, tone_, true);
    // More than the quarter-second tone: it loops.
    EXPECT_TRUE(WaitUntil([this] { return SoundBytes() > 3 * 44100; }, kGenerous));
    player->Stop();
    EXPECT_TRUE(Closes(*player));
}

TEST_F(MusicPlayerThread, RequestsRacingTheThreadEndCleanly) {
    const auto player = std::make_shared<MusicPlayer>();
    for (int i = 0; i < 40; ++i) {
        MusicPlayer::Play(player, tone_, i % 2 == 0);
        if (i % 3 == 0) player->Stop();
    }
    // The last request is served once the device is open.
    MusicPlayer::Play(player, tone_, true);
    EXPECT_TRUE(WaitUntil([this] { return SoundBytes() > 3 * 44100; }, kGenerous));
    EXPECT_TRUE(Closes(*player));
    // Nothing starts after the end.
    MusicPlayer::Play(player, tone_, true);
    EXPECT_TRUE(player->Close());
}

}  // namespace
}  // namespace quirandel
