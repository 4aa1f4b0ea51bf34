#include "platform/wave/wave_file.h"

#include <algorithm>
#include <cstring>

namespace quirandel {

namespace {

constexpr std::size_t kRiffHeader = 12;  // "RIFF", size, "WAVE"
constexpr std::size_t kChunkHeader = 8;  // id, size
// Formats other than PCM add cbSize and that many bytes to the fixed part
// (WAVEFORMATEX).
constexpr std::size_t kFormatExBytes = 18;
constexpr std::size_t kExtensibleBytes = 40;
// More chunks than any real file has: a file of little else is refused.
constexpr int kChunkCountLimit = 1024;

// Every subformat GUID of a WAVE_FORMAT_EXTENSIBLE ends as KSDATAFORMAT's
// base: the tag the subformat stands for in its first two bytes.
constexpr std::uint8_t kSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint16_t Read16(const std::uint8_t* at) {
    return std::uint16_t(at[0] | (at[1] << 8));
}

std::uint32_t Read32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | (std::uint32_t(at[1]) << 8) | (std::uint32_t(at[2]) << 16) |
           (std::uint32_t(at[3]) << 24);
}

void Write32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = std::uint8_t(value >> (8 * i));
}

bool IdIs(const std::uint8_t* at, const char* id) {
    return std::memcmp(at, id, 4) == 0;
}

// The tag a sound layer decodes by, or nothing when the format chunk's
// own sizes do not hold what its tag says follows.
std::optional<std::uint16_t> EffectiveTag(const std::uint8_t* body, std::size_t size) {
    const std::uint16_t tag = Read16(body);
    if (tag == kWavePcm) return tag;
    // Every other format is read as a WAVEFORMATEX with cbSize more bytes.
    if (size < kFormatExBytes) return std::nullopt;
    const std::size_t extra = Read16(body + 16);
    if (kFormatExBytes + extra > size) return std::nullopt;
    if (tag != kWaveExtensible) return tag;
    if (size < kExtensibleBytes || extra < kExtensibleBytes - kFormatExBytes) return std::nullopt;
    const std::uint16_t validBits = Read16(body + 18);
    if (validBits > Read16(body + 14)) return std::nullopt;
    const std::uint8_t* subformat = body + 24;
    if (std::memcmp(subformat + 2, kSubformatTail, sizeof kSubformatTail) != 0) return std::nullopt;
    return Read16(subformat);
}

std::optional<WaveFormat> ReadFormat(const std::uint8_t* body, std::size_t size) {
    if (size < kWaveFormatFixedBytes) return std::nullopt;
    const std::optional<std::uint16_t> tag = EffectiveTag(body, size);
    if (!tag) return std::nullopt;
    WaveFormat format = WaveFormatFields(body);
    format.tag = *tag;
    if (format.channels == 0 || format.rate == 0 || format.byteRate == 0 ||
        format.blockAlign == 0) {
        return std::nullopt;
    }
    // Compressed formats have blocks of their own making; samples as they
    // are must agree with themselves.
    if (format.tag == kWavePcm || format.tag == kWaveFloat) {
        if (!WaveSamplesAgree(format)) return std::nullopt;
        if (format.byteRate != std::uint64_t(format.rate) * format.blockAlign) return std::nullopt;
    }
    return format;
}

}  // namespace

WaveFormat WaveFormatFields(const std::uint8_t* body) {
    WaveFormat format;
    format.tag = Read16(body);
    format.channels = Read16(body + 2);
    format.rate = Read32(body + 4);
    format.byteRate = Read32(body + 8);
    format.blockAlign = Read16(body + 12);
    format.bits = Read16(body + 14);
    return format;
}

bool WaveSamplesAgree(const WaveFormat& format) {
    const bool bitsFit = format.tag == kWavePcm
                             ? format.bits >= 8 && format.bits <= 32 && format.bits % 8 == 0
                             : format.tag == kWaveFloat && (format.bits == 32 || format.bits == 64);
    return bitsFit && format.blockAlign == std::uint32_t(format.channels) * format.bits / 8;
}

std::optional<WaveLayout> ReadWaveLayout(const std::uint8_t* bytes, std::size_t size) {
    if (bytes == nullptr || size < kRiffHeader || !IdIs(bytes, "RIFF") ||
        !IdIs(bytes + 8, "WAVE")) {
        return std::nullopt;
    }
    // What follows the RIFF chunk is not the wave's; a RIFF size beyond the
    // file's end is the file's end.
    const std::size_t end = std::size_t(std::min<std::uint64_t>(size, 8ull + Read32(bytes + 4)));
    std::optional<WaveLayout> layout = WaveLayout{};
    bool haveFormat = false;
    bool haveData = false;
    std::size_t at = kRiffHeader;
    for (int count = 0; count < kChunkCountLimit && at + kChunkHeader <= end; ++count) {
        const std::uint8_t* header = bytes + at;
        const std::size_t body = at + kChunkHeader;
        const std::uint64_t declared = Read32(header + 4);
        const std::size_t present = std::size_t(std::min<std::uint64_t>(declared, end - body));
        if (!haveFormat && IdIs(header, "fmt ")) {
            if (present != declared) return std::nullopt;
            const std::optional<WaveFormat> format = ReadFormat(bytes + body, present);
            if (!format) return std::nullopt;
            layout->format = *format;
            layout->formatOffset = body;
            layout->formatSize = present;
            haveFormat = true;
        } else if (!haveData && IdIs(header, "data")) {
            layout->dataOffset = body;
            layout->dataSize = present;
            haveData = true;
        }
        if (haveFormat && haveData) break;
        at = std::size_t(body + declared + (declared & 1));  // chunks start on even offsets
    }
    if (!haveFormat || !haveData) return std::nullopt;
    layout->dataSize -= layout->dataSize % layout->format.blockAlign;
    if (layout->dataSize == 0) return std::nullopt;
    return layout;
}

bool KeepPlayableWave(std::vector<std::uint8_t>& bytes) {
    const std::optional<WaveLayout> layout = ReadWaveLayout(bytes.data(), bytes.size());
    if (!layout) {
        bytes.clear();
        return false;
    }
    const std::vector<std::uint8_t> format(
        bytes.begin() + std::ptrdiff_t(layout->formatOffset),
        bytes.begin() + std::ptrdiff_t(layout->formatOffset + layout->formatSize));
    const std::size_t formatPad = format.size() & 1;
    const std::size_t dataPad = layout->dataSize & 1;
    const std::size_t dataAt =
        kRiffHeader + kChunkHeader + format.size() + formatPad + kChunkHeader;
    const std::size_t total = dataAt + layout->dataSize + dataPad;
    if (total - 8 > UINT32_MAX) {
        bytes.clear();
        return false;
    }
    // The file held these headers, that format and those samples, so the
    // new layout fits in it but for a pad byte; the samples move first, as
    // the headers may land on them.
    if (total > bytes.size()) bytes.resize(total);
    std::memmove(bytes.data() + dataAt, bytes.data() + layout->dataOffset, layout->dataSize);
    bytes.resize(total);
    if (dataPad != 0) bytes[total - 1] = 0;
    std::uint8_t* out = bytes.data();
    std::memcpy(out, "RIFF", 4);
    Write32(out + 4, std::uint32_t(total - 8));
    std::memcpy(out + 8, "WAVEfmt ", 8);
    Write32(out + 16, std::uint32_t(format.size()));
    std::memcpy(out + 20, format.data(), format.size());
    if (formatPad != 0) out[20 + format.size()] = 0;
    std::memcpy(out + dataAt - kChunkHeader, "data", 4);
    Write32(out + dataAt - 4, std::uint32_t(layout->dataSize));
    return true;
}

}  // namespace quirandel
