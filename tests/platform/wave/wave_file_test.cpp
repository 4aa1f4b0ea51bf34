/*
 * Builds RIFF WAVE files byte by byte and checks ReadWaveLayout and KeepPlayableWave against each.
 * The files may be whole, cut short or given broken fields. ReadWaveLayout finds the offsets and
 * sizes of the format and sample chunks. KeepPlayableWave rewrites a playable file in place to the
 * format chunk and the whole blocks of samples, and empties one it refuses. Each case gives the
 * expected sample byte count, or none for a refused file, and one test checks the two functions
 * agree and the rewrite reads back the same.
 */
#include "platform/wave/wave_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace quirandel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores value little-endian, low byte first, as RIFF stores every size and field; Put32 does the
// same with four bytes.
void Put16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = std::uint8_t(value);
    bytes[at + 1] = std::uint8_t(value >> 8);
}

void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = std::uint8_t(value >> (8 * i));
}

void Append(Bytes& bytes, const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

// Lays out four id bytes, a 32-bit declared size and the body, plus a zero pad byte when the body
// is odd. declared may differ from the body to make a chunk claim bytes it does not have.
Bytes Chunk(const char* id, const Bytes& body, std::uint32_t declared) {
    Bytes chunk(8 + body.size() + body.size() % 2);
    std::memcpy(chunk.data(), id, 4);
    Put32(chunk, 4, declared);
    std::copy(body.begin(), body.end(), chunk.begin() + 8);
    return chunk;
}

Bytes Chunk(const char* id, const Bytes& body) {
    return Chunk(id, body, std::uint32_t(body.size()));
}

Bytes Riff(const std::vector<Bytes>& chunks) {
    Bytes file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const Bytes& chunk : chunks)
        Append(file, chunk);
    // The size covers everything after the first 8 bytes, so Sound(), 12 + 24 + 408 = 444 bytes
    // long, declares 436.
    Put32(file, 4, std::uint32_t(file.size() - 8));
    return file;
}

// A format chunk's body: PCMWAVEFORMAT, then for other formats cbSize and
// that many bytes.
Bytes Format(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
             std::uint16_t blockAlign, const Bytes& extra = {}, bool withExtraSize = false) {
    Bytes body(16);
    Put16(body, 0, tag);
    Put16(body, 2, channels);
    Put32(body, 4, rate);
    // The byte rate is rate × block, which is 22050 × 4 = 88200 for Pcm16Stereo.
    Put32(body, 8, rate * blockAlign);
    Put16(body, 12, blockAlign);
    Put16(body, 14, bits);
    // cbSize is written when there are extra bytes, or when asked for with none, as the float
    // cases do.
    if (withExtraSize || !extra.empty()) {
        body.resize(18);
        Put16(body, 16, std::uint16_t(extra.size()));
        Append(body, extra);
    }
    return body;
}

Bytes Pcm16Stereo() {
    // Two channels of 2 bytes each give the 4-byte block.
    return Format(1, 2, 22050, 16, 4);
}

// Samples none of which is 0, so a moved or cut block shows.
Bytes Samples(std::size_t count) {
    Bytes samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = std::uint8_t(1 + i % 251);
    return samples;
}

Bytes Sound() {
    return Riff({Chunk("fmt ", Pcm16Stereo()), Chunk("data", Samples(400))});
}

// WAVE_FORMAT_EXTENSIBLE for 16-bit PCM, valid bits and subformat as given.
Bytes Extensible(std::uint16_t validBits, std::uint8_t guidByte) {
    // Valid bits, a 4-byte channel mask, then a 16-byte subformat whose last byte the cases vary;
    // per the table, 0x71 plays and 0x72 is refused.
    Bytes extra(22);
    Put16(extra, 0, validBits);
    Put32(extra, 2, 3);  // front left and right
    const std::uint8_t guid[16] = {1,    0, 0, 0,    0, 0,    0x10, 0,
                                   0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, guidByte};
    std::memcpy(extra.data() + 6, guid, 16);
    return Format(0xFFFE, 2, 22050, 16, 4, extra);
}

// IMA ADPCM: blocks of the codec's own size, not channels x bits / 8.
Bytes Adpcm(std::uint16_t extraSize) {
    // extraSize overwrites cbSize, so it can claim more than the two extra bytes present.
    Bytes body = Format(0x11, 1, 22050, 4, 512, {0xF9, 0x03});
    Put16(body, 16, extraSize);
    return body;
}

struct WaveCase {
    const char* name;
    // Called when the case runs, so each case builds its own bytes.
    std::function<Bytes()> file;
    // Playable: the samples a sound layer is given, from the first.
    std::optional<std::size_t> samples;
};

void PrintTo(const WaveCase& wave, std::ostream* out) {
    *out << wave.name;
}

// Takes the bytes by value, so each case edits a fresh copy of Sound().
Bytes With(Bytes bytes, const std::function<void(Bytes&)>& change) {
    change(bytes);
    return bytes;
}

// In Sound(): the format's fields at 20 (tag), 22, 24, 28, 32, 34; the
// samples' chunk at 36, its samples from 44.
const std::vector<WaveCase> kCases = {
    {"Whole", Sound, 400},
    {"TruncatedInTheSamples", [] { return With(Sound(), [](Bytes& b) { b.resize(44 + 101); }); },
     100},
    {"TruncatedInTheFormat", [] { return With(Sound(), [](Bytes& b) { b.resize(30); }); }, {}},
    {"TruncatedBeforeTheSamples", [] { return With(Sound(), [](Bytes& b) { b.resize(36); }); }, {}},
    {"TruncatedInTheSamplesHeader",
     [] { return With(Sound(), [](Bytes& b) { b.resize(40); }); },
     {}},
    {"SamplesClaimingGigabytes",
     [] { return With(Sound(), [](Bytes& b) { Put32(b, 40, 0x7FFFFFF0); }); }, 400},
    {"RiffClaimingGigabytes",
     [] { return With(Sound(), [](Bytes& b) { Put32(b, 4, 0xFFFFFFF0); }); }, 400},
    {"RiffEndingBeforeTheSamples",
     [] { return With(Sound(), [](Bytes& b) { Put32(b, 4, 28); }); },
     {}},
    {"NoChannelsAndNoBlock",
     [] {
         // With no channels and no block, the block still equals channels × bits / 8, yet the file
         // is refused.
         return With(Sound(), [](Bytes& b) {
             Put16(b, 22, 0);
             Put16(b, 32, 0);
         });
     },
     {}},
    {"NoChannels", [] { return With(Sound(), [](Bytes& b) { Put16(b, 22, 0); }); }, {}},
    {"NoRate", [] { return With(Sound(), [](Bytes& b) { Put32(b, 24, 0); }); }, {}},
    {"NoByteRate", [] { return With(Sound(), [](Bytes& b) { Put32(b, 28, 0); }); }, {}},
    {"NoBlock", [] { return With(Sound(), [](Bytes& b) { Put16(b, 32, 0); }); }, {}},
    {"BlockNotChannelsTimesBits",
     [] { return With(Sound(), [](Bytes& b) { Put16(b, 32, 3); }); },
     {}},
    {"ByteRateNotRateTimesBlock",
     [] { return With(Sound(), [](Bytes& b) { Put32(b, 28, 1000); }); },
     {}},
    {"NoBits", [] { return With(Sound(), [](Bytes& b) { Put16(b, 34, 0); }); }, {}},
    {"TwelveBits", [] { return With(Sound(), [](Bytes& b) { Put16(b, 34, 12); }); }, {}},
    {"FormatChunkTooShort",
     [] {
         // 14 bytes cut off the bits field, 2 bytes short of the 16 a PCM format needs.
         Bytes format = Pcm16Stereo();
         format.resize(14);
         return Riff({Chunk("fmt ", format), Chunk("data", Samples(400))});
     },
     {}},
    {"NoFormat", [] { return Riff({Chunk("data", Samples(400))}); }, {}},
    {"NoSamples", [] { return Riff({Chunk("fmt ", Pcm16Stereo())}); }, {}},
    {"EmptySamples",
     [] {
         return Riff({Chunk("fmt ", Pcm16Stereo()), Chunk("data", {})});
     },
     {}},
    {"LessThanABlock",
     [] {
         // 3 bytes are less than one 4-byte block, so nothing is left to play.
         return Riff({Chunk("fmt ", Pcm16Stereo()), Chunk("data", Samples(3))});
     },
     {}},
    {"PartOfABlockAtTheEnd",
     [] {
         // 7 bytes hold one whole 4-byte block; the last 3 are dropped, leaving 4.
         return Riff({Chunk("fmt ", Pcm16Stereo()), Chunk("data", Samples(7))});
     },
     4},
    {"NotRiff", [] { return With(Sound(), [](Bytes& b) { b[0] = 'X'; }); }, {}},
    {"NotWave", [] { return With(Sound(), [](Bytes& b) { std::memcpy(&b[8], "AVI ", 4); }); }, {}},
    {"Empty", [] { return Bytes{}; }, {}},
    {"HeaderOnly", [] { return With(Sound(), [](Bytes& b) { b.resize(12); }); }, {}},
    {"OddChunkFirst",
     [] {
         // An unknown chunk before the format is skipped, its odd 5-byte body counted with its pad
         // byte.
         return Riff({Chunk("LIST", Samples(5)), Chunk("fmt ", Pcm16Stereo()),
                      Chunk("data", Samples(400))});
     },
     400},
    {"SamplesBeforeTheFormat",
     [] {
         return Riff({Chunk("data", Samples(400)), Chunk("fmt ", Pcm16Stereo())});
     },
     400},
    {"ChunkRunningPastTheEndFirst",
     [] {
         // The LIST chunk claims 0x10000000 bytes, so the chunks after it cannot be reached.
         return Riff({Chunk("LIST", Samples(4), 0x10000000), Chunk("fmt ", Pcm16Stereo()),
                      Chunk("data", Samples(400))});
     },
     {}},
    {"FormatRunningPastTheEnd",
     [] {
         // The format comes after the samples and claims 1000 bytes, past the end of the file.
         return Riff({Chunk("data", Samples(400)), Chunk("fmt ", Pcm16Stereo(), 1000)});
     },
     {}},
    {"EightBitMonoOddLength",
     [] {
         // At 1-byte blocks all 401 bytes are whole blocks, and the rewrite pads the odd data
         // chunk to 402.
         return Riff({Chunk("fmt ", Format(1, 1, 8000, 8, 1)), Chunk("data", Samples(401))});
     },
     401},
    {"FloatSamples",
     [] {
         // Tag 3 with 32-bit samples plays; the same format at 16 bits below is refused.
         return Riff(
             {Chunk("fmt ", Format(3, 2, 48000, 32, 8, {}, true)), Chunk("data", Samples(400))});
     },
     400},
    {"SixteenBitFloat",
     [] {
         return Riff(
             {Chunk("fmt ", Format(3, 2, 48000, 16, 4, {}, true)), Chunk("data", Samples(400))});
     },
     {}},
    {"Extensible",
     [] {
         return Riff({Chunk("fmt ", Extensible(16, 0x71)), Chunk("data", Samples(400))});
     },
     400},
    {"ExtensibleOfAnUnknownKind",
     [] {
         return Riff({Chunk("fmt ", Extensible(16, 0x72)), Chunk("data", Samples(400))});
     },
     {}},
    {"ExtensibleWithMoreValidBitsThanBits",
     [] {
         // 24 valid bits cannot fit in 16-bit samples.
         return Riff({Chunk("fmt ", Extensible(24, 0x71)), Chunk("data", Samples(400))});
     },
     {}},
    {"Adpcm",
     [] {
         // 1024 bytes are two 512-byte blocks, kept whole although 512 is not channels × bits / 8.
         return Riff({Chunk("fmt ", Adpcm(2)), Chunk("data", Samples(1024))});
     },
     1024},
    {"AdpcmExtraPastTheFormat",
     [] {
         // cbSize 40 claims far more than the two extra bytes in the chunk.
         return Riff({Chunk("fmt ", Adpcm(40)), Chunk("data", Samples(1024))});
     },
     {}},
    {"AdpcmWithoutExtraSize",
     [] {
         // Cutting back to 16 bytes drops cbSize, which this format needs.
         Bytes format = Adpcm(2);
         format.resize(16);
         return Riff({Chunk("fmt ", format), Chunk("data", Samples(1024))});
     },
     {}},
};

class WaveFiles : public ::testing::TestWithParam<WaveCase> {};

// Playable files come out as the format and the whole blocks of samples
// alone, every size exact, read again to the same layout; the others
// come out empty.
TEST_P(WaveFiles, ArePlayableOnlyAsFarAsTheirBytesGo) {
    const Bytes file = GetParam().file();
    // Sizes claiming more than the file holds are cut to what is there. The file cut at 44 + 101
    // keeps 100 bytes, that is 25 whole blocks, and the gigabyte claims keep 400.
    const std::optional<WaveLayout> layout = ReadWaveLayout(file.data(), file.size());
    Bytes kept = file;
    const bool playable = KeepPlayableWave(kept);
    // Both functions must accept exactly the files whose case gives a sample count.
    ASSERT_EQ(playable, GetParam().samples.has_value());
    ASSERT_EQ(layout.has_value(), playable);
    if (!playable) {
        EXPECT_TRUE(kept.empty());
        return;
    }
    EXPECT_EQ(layout->dataSize, *GetParam().samples);

    const std::optional<WaveLayout> again = ReadWaveLayout(kept.data(), kept.size());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->formatOffset, 20u);
    EXPECT_EQ(again->formatSize, layout->formatSize);
    EXPECT_EQ(again->dataSize, layout->dataSize);
    EXPECT_EQ(again->format.channels, layout->format.channels);
    // The rewrite ends right after the samples and their pad byte, for example 402 bytes past
    // dataOffset for 401 samples.
    const std::size_t padded = again->dataSize + again->dataSize % 2;
    EXPECT_EQ(kept.size(), again->dataOffset + padded);
    EXPECT_EQ(std::uint32_t(kept[4] | kept[5] << 8 | kept[6] << 16 | kept[7] << 24),
              kept.size() - 8);
    EXPECT_EQ(std::uint32_t(kept[again->dataOffset - 4] | kept[again->dataOffset - 3] << 8),
              again->dataSize);
    // The format and sample bytes must match the original byte for byte, wherever the original
    // placed them.
    EXPECT_EQ(0, std::memcmp(kept.data() + again->formatOffset, file.data() + layout->formatOffset,
                             layout->formatSize));
    EXPECT_EQ(0, std::memcmp(kept.data() + again->dataOffset, file.data() + layout->dataOffset,
                             layout->dataSize));
}

INSTANTIATE_TEST_SUITE_P(Table, WaveFiles, ::testing::ValuesIn(kCases), CaseName());

}  // namespace
}  // namespace quirandel
