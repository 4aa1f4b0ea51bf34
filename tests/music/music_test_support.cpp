#include "tests/music/music_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace quirandel::desktop {
namespace {

namespace fs = std::filesystem;

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::vector<std::int16_t> DistinctSamples(int frames) {
    // A fixed seed: the same pattern every run. Zero is left out so that
    // silence never passes for music.
    std::mt19937 generator(20240611);
    std::uniform_int_distribution<int> value(1, 32000);
    std::bernoulli_distribution negative(0.5);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * kMixerChannels);
    for (std::int16_t& sample : samples) {
        const int magnitude = value(generator);
        sample = static_cast<std::int16_t>(negative(generator) ? -magnitude : magnitude);
    }
    return samples;
}

std::string WaveHeader(std::uint32_t claimedBytes, int rate, int channels) {
    const int bytesPerFrame = channels * 2;
    std::string header = "RIFF";
    PutLittleEndian(header, 36 + claimedBytes, 4);
    header += "WAVEfmt ";
    PutLittleEndian(header, 16, 4);  // size of the format chunk
    PutLittleEndian(header, 1, 2);   // PCM
    PutLittleEndian(header, static_cast<std::uint32_t>(channels), 2);
    PutLittleEndian(header, static_cast<std::uint32_t>(rate), 4);
    PutLittleEndian(header, static_cast<std::uint32_t>(rate * bytesPerFrame), 4);
    PutLittleEndian(header, static_cast<std::uint32_t>(bytesPerFrame), 2);
    PutLittleEndian(header, 16, 2);  // bits per sample
    header += "data";
    PutLittleEndian(header, claimedBytes, 4);
    return header;
}

std::string AdpcmWaveHeader(std::uint32_t dataBytes, int rate, int channels) {
    const int blockAlign = kAdpcmBlockBytes * channels;
    std::string header = "RIFF";
    PutLittleEndian(header, 40 + dataBytes, 4);
    header += "WAVEfmt ";
    PutLittleEndian(header, 20, 4);    // size of the format chunk
    PutLittleEndian(header, 0x11, 2);  // IMA ADPCM
    PutLittleEndian(header, static_cast<std::uint32_t>(channels), 2);
    PutLittleEndian(header, static_cast<std::uint32_t>(rate), 4);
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
    std::string file = WaveHeader(static_cast<std::uint32_t>(samples.size() * 2), rate, channels);
    for (std::int16_t sample : samples)
        PutLittleEndian(file, static_cast<std::uint16_t>(sample), 2);
    return file;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<std::int16_t> ReadSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto low = static_cast<unsigned char>(bytes[2 * i]);
        const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
        samples[i] = static_cast<std::int16_t>(low | (high << 8));
    }
    return samples;
}

long long FileSize(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? -1 : static_cast<long long>(size);
}

std::optional<long long> PeakResidentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    }
    return std::nullopt;
}

ProgramCopy::ProgramCopy() {
    if (folder_.Path().empty()) return;
    const std::string target = folder_.Path() + "/quirandel";
    std::error_code error;
    fs::copy_file(ProgramPath(), target, error);
    if (!error) program_ = target;
}

double LitShare(const Image& image, int samples) {
    if (image.Empty()) return 0;
    const int step = std::max(
        1, static_cast<int>(std::sqrt(static_cast<double>(image.width) * image.height / samples)));
    int lit = 0;
    int total = 0;
    for (int y = step / 2; y < image.height; y += step) {
        for (int x = step / 2; x < image.width; x += step) {
            const Rgb pixel = image.At(x, y);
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
        const bool diskDriverNote =
            line.rfind("CRITICAL: ", 0) == 0 && (line.find("disk") != std::string::npos ||
                                                 line.find("Writing to file") != std::string::npos);
        if (diskDriverNote) continue;
        complaints += line + "\n";
    }
    return complaints;
}

}  // namespace quirandel::desktop
