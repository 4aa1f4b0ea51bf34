/*
 * Builds sound files byte by byte in an unlinked temporary file and checks what InspectMusicFile
 * decides for each: whether the file may be streamed to the mixer, and whether it may be decoded
 * whole. FileImage lays pieces out at offsets and leaves holes for sample data, so gigabyte files
 * are written sparsely. The Wave, PcmWith, Sampler, Title and Aiff builders add chunks to a
 * FileImage, and each entry of kCases pairs one builder with the two expected answers. Each header
 * with a bad count, size or loop gets false for both, while large waves, AIFF, Ogg and MP3 files
 * are streamed but not decoded whole. The file offset must also be left where it was.
 */
#include "platform/sdl/music_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_name.h"

namespace quirandel {
namespace {

namespace fs = std::filesystem;

// Taken as 44100 Hz, two channels and two bytes per sample, the layout the ADPCM limit arithmetic
// below assumes.
constexpr SampleFormat kDevice{44100, 2, 2};
constexpr std::uint32_t kGigabyte = 1u << 30;

// A file of bytes and holes: large files cost no disk.
class FileImage {
  public:
    FileImage& Bytes(const std::string& bytes) {
        // Each piece records the offset it was appended at; holes only advance size_.
        pieces_.push_back({size_, bytes});
        size_ += bytes.size();
        return *this;
    }
    FileImage& Hole(std::uint64_t bytes) {
        size_ += bytes;
        return *this;
    }
    // Writes the low `bytes` bytes of value, least significant first, the order RIFF fields use.
    FileImage& Le(std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
        return Bytes(out);
    }
    // Most significant byte first, the order AIFF fields use.
    FileImage& Be32(std::uint32_t value) {
        std::string out;
        for (int i = 3; i >= 0; --i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
        return Bytes(out);
    }
    bool WriteTo(int fd) const {
        for (const Piece& piece : pieces_) {
            // Each piece is written at its own offset, leaving the gaps between pieces unwritten.
            const auto written = pwrite(fd, piece.bytes.data(), piece.bytes.size(),
                                        static_cast<off_t>(piece.offset));
            if (written != static_cast<ssize_t>(piece.bytes.size())) return false;
        }
        // Truncating to the full size extends the file over any trailing hole, which then reads as
        // zeros without taking disk.
        return ftruncate(fd, static_cast<off_t>(size_)) == 0;
    }

  private:
    struct Piece {
        std::uint64_t offset;
        std::string bytes;
    };
    std::vector<Piece> pieces_;
    std::uint64_t size_ = 0;
};

// RIFF and WAVE, with the size field as a real file has it (it is not read).
FileImage WaveStart() {
    return FileImage().Bytes("RIFF").Le(0, 4).Bytes("WAVE");
}

FileImage& Format(FileImage& file, int tag, int channels, int rate, int blockAlign, int bits) {
    // A 16-byte format chunk. The byte-rate field is rate times block align, which is 44100 * 4 =
    // 176400 for CD-quality stereo.
    return file.Bytes("fmt ")
        .Le(16, 4)
        .Le(static_cast<std::uint32_t>(tag), 2)
        .Le(static_cast<std::uint32_t>(channels), 2)
        .Le(static_cast<std::uint32_t>(rate), 4)
        .Le(static_cast<std::uint32_t>(rate * blockAlign), 4)
        .Le(static_cast<std::uint32_t>(blockAlign), 2)
        .Le(static_cast<std::uint32_t>(bits), 2);
}

constexpr int kPcm = 1;
constexpr int kImaAdpcm = 0x11;

// A wave whose samples take `dataBytes`, all there unless `present` says less;
// blocks of 1024 bytes per channel where samples are compressed.
FileImage Wave(int tag, int channels, int rate, int bits, std::uint32_t dataBytes,
               std::uint32_t present) {
    FileImage file = WaveStart();
    // A PCM block holds one frame (2 channels * 16 bits / 8 = 4 bytes); a compressed block is 1024
    // bytes per channel.
    Format(file, tag, channels, rate, tag == kPcm ? channels * bits / 8 : channels * 1024, bits);
    // The data size field says dataBytes, but only `present` bytes of hole follow it.
    return file.Bytes("data").Le(dataBytes, 4).Hole(present);
}
FileImage Wave(int tag, int channels, int rate, int bits, std::uint32_t dataBytes) {
    return Wave(tag, channels, rate, bits, dataBytes, dataBytes);
}

// CD-quality PCM with `chunk` between the format and a second of samples.
FileImage PcmWith(const std::function<void(FileImage&)>& chunk) {
    FileImage file = WaveStart();
    Format(file, kPcm, 2, 44100, 4, 16);
    chunk(file);
    // One second of CD-quality stereo: 44100 frames of 4 bytes each.
    return file.Bytes("data").Le(44100 * 4, 4).Hole(44100 * 4);
}

// A sampler chunk counting `count` loops and holding those of `loops`
// (first and last frame each).
void Sampler(FileImage& file, std::uint32_t count,
             const std::vector<std::pair<std::uint32_t, std::uint32_t>>& loops) {
    // The size counts nine fixed 4-byte fields (36 bytes) plus 24 bytes per loop, so one loop
    // makes 60.
    file.Bytes("smpl").Le(static_cast<std::uint32_t>(36 + 24 * loops.size()), 4);
    for (int field = 0; field < 7; ++field)
        file.Le(0, 4);
    // The eighth field is the loop count, which need not match the number of loops written.
    file.Le(count, 4).Le(0, 4);
    for (const auto& [first, last] : loops)
        file.Le(0, 4).Le(0, 4).Le(first, 4).Le(last, 4).Le(0, 4).Le(0, 4);
}

// An INFO list with one title of `text`, whose size field says `claimed`.
void Title(FileImage& file, const std::string& text, std::uint32_t claimed) {
    // The list size covers INFO, INAM and INAM's size field (12 bytes), then the text, plus one
    // pad byte when the text is odd; `claimed` is written separately as INAM's own size.
    const std::uint32_t size = static_cast<std::uint32_t>(12 + text.size() + (text.size() & 1));
    file.Bytes("LIST").Le(size, 4).Bytes("INFOINAM").Le(claimed, 4).Bytes(text);
    if (text.size() & 1) file.Le(0, 1);
}

// COMM's 18 bytes hold channels (2 bytes), frame count (4), bits (2) and the 10-byte rate. SSND's
// 8 + 4096 bytes are its two 4-byte offset and block-size fields, then 4096 bytes of hole.
FileImage Aiff(int channels, int bits, std::uint16_t rateExponent) {
    // 44100 Hz is 0x400E AC44 0000 0000 0000 as an 80-bit number.
    return FileImage()
        .Bytes("FORM")
        .Be32(0)
        .Bytes("AIFFCOMM")
        .Be32(18)
        .Bytes(std::string{char(channels >> 8), char(channels), 0, 0, 0x10, 0})
        .Bytes(std::string{char(0), char(bits)})
        .Bytes(std::string{char(rateExponent >> 8), char(rateExponent & 0xff), char(0xac), 0x44})
        .Bytes(std::string(6, '\0'))
        .Bytes("SSND")
        .Be32(8 + 4096)
        .Be32(0)
        .Be32(0)
        .Hole(4096);
}
// Samples of four bits: decoded at the device's layout they double twice.
constexpr std::uint32_t kAdpcmStereoAtLimit = kDecodedLimit / 4;
// At 8 kHz in mono the conversion to the device takes 44100 / 8000 * 2 * 2
// bytes per sample of four bits.
constexpr std::uint32_t kAdpcmMono8kAtLimit =
    static_cast<std::uint32_t>(kDecodedLimit * 8000 / 44100 / 8);

// image builds the file; stream and decodeWhole are the answers InspectMusicFile must give for it.
struct MusicFileCase {
    const char* name;
    std::function<FileImage()> image;
    bool stream;
    bool decodeWhole;
};

// Lets gtest print a case by its name.
void PrintTo(const MusicFileCase& c, std::ostream* out) {
    *out << c.name;
}

// Each AtTheLimit and PastTheLimit pair differs by one block: 2048 bytes for stereo, 1024 for
// mono. A data size claiming a gigabyte over 1 MiB of bytes is judged by the bytes present. A rate
// of -1 is stored as 4294967295. A file of unknown kind is streamed only up to kWholeFileLimit
// bytes.
const MusicFileCase kCases[] = {
    {"PcmWave", [] { return Wave(kPcm, 2, 44100, 16, 1 << 20); }, true, true},
    {"HugePcmWaveIsOnlyStreamed", [] { return Wave(kPcm, 2, 44100, 16, kGigabyte); }, true, false},
    {"AdpcmAtTheLimit", [] { return Wave(kImaAdpcm, 2, 44100, 4, kAdpcmStereoAtLimit); }, true,
     true},
    {"AdpcmPastTheLimit", [] { return Wave(kImaAdpcm, 2, 44100, 4, kAdpcmStereoAtLimit + 2048); },
     true, false},
    {"HugeAdpcm", [] { return Wave(kImaAdpcm, 2, 44100, 4, kGigabyte); }, true, false},
    {"SlowMonoAdpcmAtTheLimit", [] { return Wave(kImaAdpcm, 1, 8000, 4, kAdpcmMono8kAtLimit); },
     true, true},
    {"SlowMonoAdpcmPastTheLimit",
     [] { return Wave(kImaAdpcm, 1, 8000, 4, kAdpcmMono8kAtLimit + 1024); }, true, false},
    // What is not there cannot be read.
    {"AdpcmClaimingMoreThanItHolds",
     [] { return Wave(kImaAdpcm, 2, 44100, 4, kGigabyte, 1 << 20); }, true, true},
    // Headers the mixer would divide by, loop over or read past: nothing
    // of such a file reaches it.
    {"NoChannels", [] { return Wave(kImaAdpcm, 0, 44100, 4, 1 << 20); }, false, false},
    {"NoPcmChannels", [] { return Wave(kPcm, 0, 44100, 16, 1 << 20); }, false, false},
    {"ChannelsPastAByte", [] { return Wave(kPcm, 256, 44100, 16, 1 << 20); }, false, false},
    {"NoRate", [] { return Wave(kPcm, 2, 0, 16, 1 << 20); }, false, false},
    {"RateOfFourBillion", [] { return Wave(kPcm, 2, -1, 16, 1 << 20); }, false, false},
    {"TwelveBitPcm", [] { return Wave(kPcm, 2, 44100, 12, 1 << 20); }, false, false},
    {"NoBits", [] { return Wave(kPcm, 2, 44100, 0, 1 << 20); }, false, false},
    {"BlockOfNoBytes",
     [] {
         FileImage file = WaveStart();
         // A block align of 0 leaves a PCM frame without bytes.
         Format(file, kPcm, 2, 44100, 0, 16);
         return file.Bytes("data").Le(1024, 4).Hole(1024);
     },
     false, false},
    {"AdpcmBlockSmallerThanItsHeader",
     [] {
         FileImage file = WaveStart();
         // A 4-byte block is smaller than an ADPCM block's header.
         Format(file, kImaAdpcm, 2, 44100, 4, 4);
         return file.Bytes("data").Le(1024, 4).Hole(1024);
     },
     false, false},
    {"ShortFormat",
     [] { return WaveStart().Bytes("fmt ").Le(8, 4).Le(kPcm, 2).Le(2, 2).Le(44100, 4); }, false,
     false},
    {"FormatLongerThanTheFile",
     [] { return WaveStart().Bytes("fmt ").Le(1 << 20, 4).Le(kPcm, 2).Le(2, 2).Hole(12); }, false,
     false},
    {"ExtensibleWithoutItsExtension",
     [] {
         FileImage file = WaveStart();
         Format(file, 0xfffe, 2, 44100, 4, 16);
         return file.Bytes("data").Le(1024, 4).Hole(1024);
     },
     false, false},
    {"UnknownCoding", [] { return Wave(0x55, 2, 44100, 16, 1 << 20); }, false, false},
    {"NoFormat", [] { return WaveStart().Bytes("data").Le(4, 4).Le(0, 4); }, false, false},
    {"TwoFormats",
     [] {
         FileImage file = Wave(kPcm, 2, 44100, 16, 1024);
         // A second format chunk after the samples rejects the file, even though the first was
         // sound.
         return Format(file, kPcm, 1, 8000, 2, 16);
     },
     false, false},
    {"SamplerCountingFourBillionLoops",
     [] { return PcmWith([](FileImage& f) {
              // Counts ~0u loops but writes only one.
              Sampler(f, ~0u, {{0, 9}});
          }); }, false, false},
    {"SamplerShorterThanItsFields",
     [] { return PcmWith([](FileImage& f) { f.Bytes("smpl").Le(8, 4).Le(0, 4).Le(0, 4); }); },
     false, false},
    {"LoopPastTheSamples",
     [] { return PcmWith([](FileImage& f) {
              // One second of samples has frames 0 to 44099, so a loop ending at 44100 runs past
              // them, while LoopWithinTheSamples, ending at 44099, is accepted.
              Sampler(f, 1, {{0, 44100}});
          }); }, false, false},
    {"LoopBackwards", [] { return PcmWith([](FileImage& f) {
                               Sampler(f, 1, {{100, 10}});
                           }); },
     false, false},
    {"LoopWithinTheSamples",
     [] { return PcmWith([](FileImage& f) {
              Sampler(f, 1, {{0, 44099}});
          }); }, true, true},
    {"TitleSizePastItsList",
     [] { return PcmWith([](FileImage& f) { Title(f, std::string("Song\0", 5), 1000); }); }, false,
     false},
    {"TitleWithoutAnEnd", [] { return PcmWith([](FileImage& f) { Title(f, "Song", 4); }); }, false,
     false},
    {"ListTooShortForItsKind",
     [] { return PcmWith([](FileImage& f) { f.Bytes("LIST").Le(2, 4).Bytes("IN"); }); }, false,
     false},
    {"Title", [] { return PcmWith([](FileImage& f) { Title(f, std::string("Song\0", 5), 5); }); },
     true, true},
    {"AiffWithoutChannels", [] { return Aiff(0, 16, 0x400e); }, false, false},
    {"AiffOfNineBits", [] { return Aiff(2, 9, 0x400e); }, false, false},
    {"AiffAtARateBeyondReason", [] { return Aiff(2, 16, 0x4040); }, false, false},
    {"Aiff", [] { return Aiff(2, 16, 0x400e); }, true, false},
    {"HugeTagsAfterTheSamples",
     [] {
         // A LIST chunk 2 bytes past kChunkLimit rejects the file, even after sound samples.
         return Wave(kPcm, 2, 44100, 16, 1 << 20)
             .Bytes("LIST")
             .Le(static_cast<std::uint32_t>(kChunkLimit) + 2, 4)
             .Hole(kChunkLimit + 2);
     },
     false, false},
    // Chunks start on even offsets: one byte of padding follows.
    {"OddSizedChunkBeforeTheFormat",
     [] {
         // A 3-byte chunk takes 4 bytes with its pad, so the format chunk must be looked for at
         // the next even offset.
         FileImage file = WaveStart().Bytes("junk").Le(3, 4).Bytes(std::string("abc\0", 4));
         Format(file, kImaAdpcm, 2, 44100, 2048, 4);
         return file.Bytes("data").Le(1 << 20, 4).Hole(1 << 20);
     },
     true, true},
    {"ChunkAfterChunk",
     [] {
         // 5000 empty chunks in a row, and no format or data chunk.
         FileImage file = WaveStart();
         for (int i = 0; i < 5000; ++i)
             file.Bytes("pad ").Le(0, 4);
         return file;
     },
     false, false},
    {"Empty", [] { return FileImage(); }, true, false},
    {"HugeUnknownKind", [] { return FileImage().Hole(kWholeFileLimit + 1); }, false, false},
    {"SmallUnknownKind", [] { return FileImage().Hole(kWholeFileLimit); }, true, false},
    {"HugeOgg", [] { return FileImage().Bytes("OggS").Hole(kGigabyte); }, true, false},
    {"HugeMp3", [] { return FileImage().Bytes("ID3\x04").Hole(kGigabyte); }, true, false},
    {"HugeAiff",
     [] {
         // COMM is written out directly with 2 channels, 16 bits and the same rate bytes Aiff uses
         // for 44100 Hz; the SSND chunk claims, and holds, a gigabyte of hole.
         return FileImage()
             .Bytes("FORM")
             .Be32(0)
             .Bytes("AIFFCOMM")
             .Be32(18)
             .Bytes(std::string{0, 2, 0, 0, 0, 0, 0, 16, 0x40, 0x0e, char(0xac), 0x44})
             .Hole(6)
             .Bytes("SSND")
             .Be32(kGigabyte)
             .Hole(kGigabyte);
     },
     true, false},
    {"AiffWithHugeText",
     [] {
         // An ANNO chunk 2 bytes past kChunkLimit rejects the file.
         return FileImage()
             .Bytes("FORM")
             .Be32(0)
             .Bytes("AIFFANNO")
             .Be32(static_cast<std::uint32_t>(kChunkLimit) + 2)
             .Hole(kChunkLimit + 2);
     },
     false, false},
};

class InspectMusicFileTest : public testing::TestWithParam<MusicFileCase> {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quirandel-music-XXXXXX").string();
        fd_ = mkstemp(pattern.data());
        ASSERT_GE(fd_, 0);
        // Unlinking at once leaves the file reachable only through fd_, so it disappears when fd_
        // is closed.
        unlink(pattern.c_str());
    }
    void TearDown() override {
        if (fd_ >= 0) close(fd_);
    }

    int fd_ = -1;
};

TEST_P(InspectMusicFileTest, BoundsWhatTheMixerHoldsWhole) {
    ASSERT_TRUE(GetParam().image().WriteTo(fd_));
    // Starting from offset 7, the last check can tell an offset that was kept from one moved back
    // to 0 or elsewhere.
    ASSERT_EQ(lseek(fd_, 7, SEEK_SET), 7);
    const MusicFileUse use = InspectMusicFile(fd_, kDevice);
    EXPECT_EQ(use.stream, GetParam().stream);
    EXPECT_EQ(use.decodeWhole, GetParam().decodeWhole);
    EXPECT_EQ(lseek(fd_, 0, SEEK_CUR), 7) << "the offset moved";
}

INSTANTIATE_TEST_SUITE_P(Files, InspectMusicFileTest, testing::ValuesIn(kCases), CaseName());

}  // namespace
}  // namespace quirandel
