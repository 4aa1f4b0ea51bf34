#include "platform/sdl/music_file.h"

#include "platform/wave/sound_headers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

namespace quirandel {
namespace {

// More chunks than any real file has: a file of little else is refused
// rather than walked for long.
constexpr int kChunkCountLimit = 1024;
constexpr std::size_t kFormatBytes = 16;  // the wave format chunk's fixed part

bool ReadAt(int fd, std::uint64_t offset, unsigned char* buffer, std::size_t size) {
    while (size > 0) {
        const ssize_t got = pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        buffer += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

std::uint32_t LittleEndian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

std::uint32_t BigEndian32(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
           std::uint32_t(bytes[2]) << 8 | bytes[3];
}

bool StartsWith(const unsigned char* bytes, const char* tag) {
    return std::memcmp(bytes, tag, std::strlen(tag)) == 0;
}

// Kinds the mixer reads piece by piece, whatever their size: Ogg (Vorbis,
// Opus), FLAC and MPEG audio, tagged or not. It takes anything it does not
// recognise for a module and reads it whole.
bool ReadPieceByPiece(const unsigned char* magic) {
    const bool mpegFrame = magic[0] == 0xff && (magic[1] & 0xe6) == 0xe2;
    return StartsWith(magic, "OggS") || StartsWith(magic, "fLaC") || StartsWith(magic, "ID3") ||
           mpegFrame;
}

// The chunks of a RIFF (little-endian) or IFF (big-endian) file, from the
// form type on; sizes count only the bytes the file holds.
struct Chunks {
    bool walked = false;                   // false: unreadable, or too many
    std::uint64_t largestOther = 0;        // the largest chunk but the samples
    std::optional<std::uint64_t> samples;  // the first chunk of samples
    std::optional<std::array<unsigned char, kFormatBytes>> format;  // the first, of a wave
};

Chunks WalkChunks(int fd, std::uint64_t fileSize, bool bigEndian, const char* samplesId) {
    Chunks chunks;
    std::uint64_t at = 12;
    for (int count = 0; at + 8 <= fileSize; ++count) {
        unsigned char header[8];
        if (count == kChunkCountLimit || !ReadAt(fd, at, header, sizeof header)) return chunks;
        const std::uint64_t length =
            bigEndian ? BigEndian32(header + 4) : LittleEndian(header + 4, 4);
        const std::uint64_t present = std::min(length, fileSize - at - 8);
        if (StartsWith(header, samplesId)) {
            if (!chunks.samples) chunks.samples = present;
        } else {
            chunks.largestOther = std::max(chunks.largestOther, present);
        }
        if (!bigEndian && StartsWith(header, "fmt ") && !chunks.format && present >= kFormatBytes) {
            std::array<unsigned char, kFormatBytes> format;
            if (!ReadAt(fd, at + 8, format.data(), format.size())) return chunks;
            chunks.format = format;
        }
        at += 8 + length + (length & 1);  // chunks start on even offsets
    }
    chunks.walked = true;
    return chunks;
}

// What a wave decoded whole holds at most at one time: its samples as read,
// decoded, or converted to the device's layout; nothing for a layout that
// cannot be decoded.
std::optional<double> DecodedBytes(const std::array<unsigned char, kFormatBytes>& format,
                                   std::uint64_t samplesBytes, const SampleFormat& device) {
    const std::uint32_t channels = LittleEndian(&format[2], 2);
    const std::uint32_t rate = LittleEndian(&format[4], 4);
    const std::uint32_t bits = LittleEndian(&format[14], 2);
    if (channels == 0 || rate == 0) return std::nullopt;
    // ADPCM packs a sample into four bits, and no coding into fewer; what
    // has more than 16 bits is decoded to 32.
    const double frames = std::floor(double(samplesBytes) * 8 / (std::max(bits, 4u) * channels));
    const double own = frames * channels * (bits > 16 ? 4 : 2);
    const double converted =
        std::ceil(frames * device.rate / rate) * device.channels * device.bytesPerSample;
    return std::max({double(samplesBytes), own, converted});
}

}  // namespace

MusicFileUse InspectMusicFile(int fd, const SampleFormat& device) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < 0) return {};
    const auto size = static_cast<std::uint64_t>(st.st_size);
    unsigned char magic[12] = {};
    const bool headed = size >= sizeof magic && ReadAt(fd, 0, magic, sizeof magic);
    const bool wave = headed && StartsWith(magic, "RIFF") && StartsWith(magic + 8, "WAVE");
    const bool aiff = headed && StartsWith(magic, "FORM");
    MusicFileUse use;
    if (!wave && !aiff) {
        use.stream = size <= kWholeFileLimit || (headed && ReadPieceByPiece(magic));
        return use;
    }
    const Chunks chunks = WalkChunks(fd, size, aiff, wave ? "data" : "SSND");
    if (!chunks.walked || chunks.largestOther > kChunkLimit) return use;
    // Headers the mixer would trust to its harm: silence.
    const ReadFileBytes read = [fd](std::uint64_t offset, unsigned char* buffer, std::size_t n) {
        return ReadAt(fd, offset, buffer, n);
    };
    if (!(wave ? WaveHeadersSound(read, size) : AiffHeadersSound(read, size))) return use;
    use.stream = true;
    if (wave && chunks.format) {
        const std::optional<double> decoded =
            DecodedBytes(*chunks.format, chunks.samples.value_or(0), device);
        use.decodeWhole = decoded && *decoded <= double(kDecodedLimit);
    }
    return use;
}

}  // namespace quirandel
