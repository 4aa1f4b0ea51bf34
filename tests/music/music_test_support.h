// What the music tests share: a copy of the program in a folder of its own
// (the music file lives beside the program) and the fixture built on it,
// generated wave files, the sound the disk audio driver wrote, and the
// show's visible milestones.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/desktop/desktop_helpers.h"

namespace quirandel::desktop {

// The name the program looks for beside itself.
inline constexpr const char* kMusicName = "qr-bgm.wav";
// The rate and layout the program opens the device with: a wave in this
// format reaches the disk driver's file sample for sample.
inline constexpr int kMixerRate = 44100;
inline constexpr int kMixerChannels = 2;
inline constexpr int kBytesPerFrame = kMixerChannels * 2;

// Interleaved signed 16-bit samples, `frames` frames of kMixerChannels each,
// that never repeat within the run and are never zero, so every frame
// finds its place in the period.
std::vector<std::int16_t> DistinctSamples(int frames);
// A canonical 44-byte header and the samples as data.
std::string WaveFile(const std::vector<std::int16_t>& samples, int rate = kMixerRate,
                     int channels = kMixerChannels);
// The header alone, claiming `claimedBytes` of data.
std::string WaveHeader(std::uint32_t claimedBytes, int rate = kMixerRate,
                       int channels = kMixerChannels);

// IMA ADPCM, the compressed wave the mixer's streaming reader refuses: a
// header for `dataBytes` of blocks of kAdpcmBlockBytes per channel.
inline constexpr int kAdpcmBlockBytes = 1024;
// Frames in one block: the one its header holds and two per byte after it.
inline constexpr int kAdpcmBlockFrames = (kAdpcmBlockBytes - 4) * 2 + 1;
std::string AdpcmWaveHeader(std::uint32_t dataBytes, int rate = kMixerRate,
                            int channels = kMixerChannels);
// One block of kMixerChannels channels whose first frame is `first` (the
// header's) and the rest random steps.
std::string AdpcmBlock(const std::int16_t (&first)[kMixerChannels], std::uint32_t seed);

// Wave files whose headers a trusting reader would divide by, loop over or
// read past, each a second of samples or less: kinds that brought the
// program down.
struct DamagedWave {
    const char* name;
    std::string bytes;
};
std::vector<DamagedWave> DamagedWaves();
// The one of DamagedWaves() called `name` (empty if none).
std::string DamagedWaveBytes(const std::string& name);

bool WriteFile(const std::string& path, const std::string& bytes);
// The sound the disk driver wrote, as 16-bit samples (empty if none).
std::vector<std::int16_t> ReadSamples(const std::string& path);
// Size in bytes, or -1 when there is no such file.
long long FileSize(const std::string& path);

// The program copied into a fresh folder, where a test puts what it likes
// under the music's name.
class ProgramCopy {
  public:
    ProgramCopy();
    bool Ready() const { return !program_.empty(); }
    const std::string& Program() const { return program_; }
    const std::string& Folder() const { return folder_.Path(); }
    std::string MusicPath() const { return Folder() + "/" + kMusicName; }

  private:
    TempFolder folder_;
    std::string program_;
};

// What each test of the music on the desktop starts from: an X server, a
// home folder and a copy of the program of its own, each checked before
// the test. `Base` is testing::Test or a testing::TestWithParam.
template <typename Base>
class MusicStage : public Base {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Ready()) << server_.Error();
        ASSERT_FALSE(home_.Path().empty());
        ASSERT_TRUE(copy_.Ready()) << "cannot copy " << ProgramPath();
    }

    XServer server_;
    TempFolder home_;
    ProgramCopy copy_;
};

// Pixels of the screenshot that are not black, out of a sampling grid.
double LitShare(const Image& image, int samples = 4096);

// The stderr lines that are not the disk driver's own notes (it warns that
// it is in use and names the file it writes to).
std::string ComplaintsIn(const std::string& err);

}  // namespace quirandel::desktop
