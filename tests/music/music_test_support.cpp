/*
 * Builds byte-exact test inputs for the music tests and reads back what the program produced.
 * PutLittleEndian is the base writer. Chunk wraps bodies as RIFF or IFF chunks, PcmFormat and
 * Sampler build particular chunks, and WaveOf turns them into whole files, which DamagedWaves
 * collects as named cases. DistinctSamples supplies the sample data that both WaveOf and the tests
 * compare against. The remaining helpers write and read files, copy the program into a scratch
 * folder, and judge screenshots and stderr.
 */
#include "tests/music/music_test_support.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <utility>

namespace quirandel::desktop {
namespace {

namespace fs = std::filesystem;

// Writes the low `bytes` bytes of `value`, least significant first: value 0x1234 with bytes 2
// appends 0x34 then 0x12.
void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::string LittleEndian(std::uint32_t value, int bytes) {
    std::string out;
    PutLittleEndian(out, value, bytes);
    return out;
}

// A chunk of RIFF or (big-endian sizes) IFF, with its padding byte.
std::string Chunk(const char* id, const std::string& body, bool bigEndian = false) {
    std::string chunk = id;
    const auto size = static_cast<std::uint32_t>(body.size());
    // IFF sizes go most significant byte first, so a 5-byte body gets 00 00 00 05.
    if (bigEndian) {
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.push_back(static_cast<char>((size >> shift) & 0xff));
    } else {
        PutLittleEndian(chunk, size, 4);
    }
    chunk += body;
    // The size field counts only the body, and the chunk is padded to an even length: a 5-byte
    // body yields 4 + 4 + 5 + 1 = 14 bytes.
    if (body.size() & 1) chunk.push_back('\0');
    return chunk;
}

std::string PcmFormat(std::uint32_t channels, std::uint32_t rate, std::uint32_t bits) {
    // Truncating division means 12 bits gives one byte per sample, so stereo 12-bit gives
    // frameBytes 2.
    const std::uint32_t frameBytes = channels * (bits / 8);
    // Builds the 16-byte PCM format body: tag 1, channels, rate, byte rate, block align, bits. For
    // stereo 16-bit at 44100 Hz, the byte rate is 176400.
    return Chunk("fmt ", LittleEndian(1, 2) + LittleEndian(channels, 2) + LittleEndian(rate, 4) +
                             LittleEndian(rate * frameBytes, 4) + LittleEndian(frameBytes, 2) +
                             LittleEndian(bits, 2));
}

// A second of stereo samples after `chunks` (a format among them).
std::string WaveOf(const std::string& chunks) {
    std::string samples;
    // One second of frames gives 88200 samples, which is 176400 data bytes.
    for (std::int16_t sample : DistinctSamples(kMixerRate))
        PutLittleEndian(samples, static_cast<std::uint16_t>(sample), 2);
    const std::string body = "WAVE" + chunks + Chunk("data", samples);
    // The RIFF size covers everything after itself, including "WAVE".
    return "RIFF" + LittleEndian(static_cast<std::uint32_t>(body.size()), 4) + body;
}

// A sampler chunk that counts `count` loops and holds one, from frame
// `first` to frame `last`.
std::string Sampler(std::uint32_t count, std::uint32_t first, std::uint32_t last) {
    // The 28 zero bytes fill the fields before the loop count. After the count come a zero data
    // size and one 24-byte loop record (id, type, start, end, fraction, play count). The body is
    // 60 bytes, so no padding is added.
    std::string body(28, '\0');
    body += LittleEndian(count, 4) + LittleEndian(0, 4);
    body += LittleEndian(0, 4) + LittleEndian(0, 4) + LittleEndian(first, 4) +
            LittleEndian(last, 4) + LittleEndian(0, 4) + LittleEndian(0, 4);
    return Chunk("smpl", body);
}

std::string AiffWithoutChannels() {
    // 44100 Hz as an 80-bit number.
    const std::string rate{0x40, 0x0e, static_cast<char>(0xac), 0x44, 0, 0, 0, 0, 0, 0};
    // Channel count 0, 0x1000 = 4096 frames and 16 bits, followed by the rate, for an 18-byte COMM
    // body.
    const std::string common = std::string{0, 0, 0, 0, 0x10, 0, 0, 16} + rate;
    const std::string samples(4096 + 8, '\x11');
    // Every size in this file, the FORM's included, is big-endian.
    return Chunk("FORM", "AIFF" + Chunk("COMM", common, true) + Chunk("SSND", samples, true), true);
}

}  // namespace

std::vector<DamagedWave> DamagedWaves() {
    // The loop and title cases share a sound format, so only their extra chunk is damaged.
    const std::string stereo = PcmFormat(kMixerChannels, kMixerRate, 16);
    // The INAM size claims 0x7ffffff0 bytes while only the five bytes of "Song" and its NUL
    // follow. The 17-byte LIST body then gets one pad byte.
    const std::string title =
        "INFO" + std::string("INAM") + LittleEndian(0x7ffffff0, 4) + std::string("Song\0", 5);
    return {
        {"NoChannels", WaveOf(PcmFormat(0, kMixerRate, 16))},
        {"ChannelsPastAByte", WaveOf(PcmFormat(256, kMixerRate, 16))},
        {"NoRate", WaveOf(PcmFormat(kMixerChannels, 0, 16))},
        {"TwelveBits", WaveOf(PcmFormat(kMixerChannels, kMixerRate, 12))},
        {"FourBillionSampleLoops", WaveOf(stereo + Sampler(0xffffffff, 0, 99))},
        {"LoopPastTheSamples", WaveOf(stereo + Sampler(1, 0, 0x7fffffff))},
        {"TitlePastItsList", WaveOf(stereo + Chunk("LIST", title))},
        {"AiffWithoutChannels", AiffWithoutChannels()},
    };
}

std::string DamagedWaveBytes(const std::string& name) {
    // Builds every case on each call and moves out the bytes of the first whose name matches.
    for (DamagedWave& wave : DamagedWaves()) {
        if (name == wave.name) return std::move(wave.bytes);
    }
    // An unknown name gives an empty string.
    return "";
}

std::vector<std::int16_t> DistinctSamples(int frames) {
    // A fixed seed: the same pattern every run. Zero is left out so that
    // silence never passes for music.
    std::mt19937 generator(20240611);
    std::uniform_int_distribution<int> value(1, 32000);
    std::bernoulli_distribution negative(0.5);
    // Casting to size_t before multiplying keeps the count from overflowing int.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * kMixerChannels);
    for (std::int16_t& sample : samples) {
        const int magnitude = value(generator);
        // The sign is drawn separately from the magnitude, so values span ±1 to ±32000 and are
        // never zero.
        sample = static_cast<std::int16_t>(negative(generator) ? -magnitude : magnitude);
    }
    return samples;
}

std::string WaveHeader(std::uint32_t claimedBytes, int rate, int channels) {
    const int bytesPerFrame = channels * 2;
    std::string header = "RIFF";
    // 36 = "WAVE" (4) + fmt header and body (8 + 16) + data header (8). `claimedBytes` need not
    // match the data that actually follows.
    PutLittleEndian(header, 36 + claimedBytes, 4);
    header += "WAVEfmt ";
    PutLittleEndian(header, 16, 4);  // size of the format chunk
    PutLittleEndian(header, 1, 2);   // PCM
    PutLittleEndian(header, static_cast<std::uint32_t>(channels), 2);
    PutLittleEndian(header, static_cast<std::uint32_t>(rate), 4);
    // For example, 44100 Hz stereo gives 44100 × 4 = 176400.
    PutLittleEndian(header, static_cast<std::uint32_t>(rate * bytesPerFrame), 4);
    PutLittleEndian(header, static_cast<std::uint32_t>(bytesPerFrame), 2);
    PutLittleEndian(header, 16, 2);  // bits per sample
    header += "data";
    PutLittleEndian(header, claimedBytes, 4);
    return header;
}

std::string AdpcmWaveHeader(std::uint32_t dataBytes, int rate, int channels) {
    // 1024 × 2 channels = 2048 bytes per block.
    const int blockAlign = kAdpcmBlockBytes * channels;
    std::string header = "RIFF";
    // 40 = "WAVE" (4) + fmt header and 20-byte body (28) + data header (8).
    PutLittleEndian(header, 40 + dataBytes, 4);
    header += "WAVEfmt ";
    PutLittleEndian(header, 20, 4);    // size of the format chunk
    PutLittleEndian(header, 0x11, 2);  // IMA ADPCM
    PutLittleEndian(header, static_cast<std::uint32_t>(channels), 2);
    PutLittleEndian(header, static_cast<std::uint32_t>(rate), 4);
    // Computed in unsigned arithmetic: 44100 × 2048 / 2041 = 44251, with the remainder dropped.
    PutLittleEndian(header, static_cast<std::uint32_t>(rate) * blockAlign / kAdpcmBlockFrames, 4);
    PutLittleEndian(header, static_cast<std::uint32_t>(blockAlign), 2);
    PutLittleEndian(header, 4, 2);  // bits per sample
    PutLittleEndian(header, 2, 2);  // size of the extension
    PutLittleEndian(header, kAdpcmBlockFrames, 2);
    header += "data";
    PutLittleEndian(header, dataBytes, 4);
    return header;
}

std::string AdpcmBlock(const std::int16_t (&first)[kMixerChannels], std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> stepIndex(0, 88);
    std::string block;
    for (std::int16_t sample : first) {
        // Each channel's 4-byte block header is its first sample, a step index from 0 to 88, and a
        // zero byte.
        PutLittleEndian(block, static_cast<std::uint16_t>(sample), 2);
        block.push_back(static_cast<char>(stepIndex(generator)));
        block.push_back('\0');
    }
    // Any nibble is a valid step.
    while (block.size() < static_cast<std::size_t>(kAdpcmBlockBytes) * kMixerChannels)
        block.push_back(static_cast<char>(generator() & 0xff));
    return block;
}

std::string WaveFile(const std::vector<std::int16_t>& samples, int rate, int channels) {
    // The header claims exactly the two bytes per sample that follow it.
    std::string file = WaveHeader(static_cast<std::uint32_t>(samples.size() * 2), rate, channels);
    for (std::int16_t sample : samples)
        PutLittleEndian(file, static_cast<std::uint16_t>(sample), 2);
    return file;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    // Truncating means an existing file is replaced rather than partly overwritten.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Reports false if opening or writing failed.
    return static_cast<bool>(out);
}

std::vector<std::int16_t> ReadSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file reads as empty, which makes the result empty too.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // An odd trailing byte is dropped.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto low = static_cast<unsigned char>(bytes[2 * i]);
        const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
        // Bytes 0x34, 0x12 become 0x1234; a high byte of 0x80 or above makes the sample negative.
        samples[i] = static_cast<std::int16_t>(low | (high << 8));
    }
    return samples;
}

long long FileSize(const std::string& path) {
    std::error_code error;
    // The error_code overload reports failure through `error` instead of throwing.
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? -1 : static_cast<long long>(size);
}

ProgramCopy::ProgramCopy() {
    // Without a folder, program_ stays empty, so Ready() is false.
    if (folder_.Path().empty()) return;
    const std::string target = folder_.Path() + "/quirandel";
    std::error_code error;
    fs::copy_file(ProgramPath(), target, error);
    // Only a successful copy sets program_.
    if (!error) program_ = target;
}

double LitShare(const Image& image, int samples) {
    if (image.Empty()) return 0;
    // The step is chosen so the grid has about `samples` points. For example, 640×480 with 4096
    // samples gives sqrt(75) ≈ 8.66, so step 8. The step is never below 1.
    const int step = std::max(
        1, static_cast<int>(std::sqrt(static_cast<double>(image.width) * image.height / samples)));
    int lit = 0;
    int total = 0;
    // Starting half a step in centres each point in its cell: 640×480 gives 80 × 60 = 4800 points.
    for (int y = step / 2; y < image.height; y += step) {
        for (int x = step / 2; x < image.width; x += step) {
            const Rgb pixel = image.At(x, y);
            // Any nonzero channel counts as lit.
            if (pixel.red + pixel.green + pixel.blue > 0) ++lit;
            ++total;
        }
    }
    return total == 0 ? 0 : static_cast<double>(lit) / total;
}

std::string ComplaintsIn(const std::string& err) {
    std::istringstream lines(err);
    std::string complaints;
    for (std::string line; std::getline(lines, line);) {
        // A line counts as the disk driver's note only if it starts with "CRITICAL: " and mentions
        // "disk" or "Writing to file". Every other line is kept.
        const bool diskDriverNote =
            line.rfind("CRITICAL: ", 0) == 0 && (line.find("disk") != std::string::npos ||
                                                 line.find("Writing to file") != std::string::npos);
        if (diskDriverNote) continue;
        // Each kept line gets a newline, even a final line that had none, so empty input yields
        // "".
        complaints += line + "\n";
    }
    return complaints;
}

}  // namespace quirandel::desktop
