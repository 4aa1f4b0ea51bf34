#include "platform/wave/sound_headers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/wave/wave_file.h"

namespace quirandel {
namespace {

// What the sound libraries here convert: up to 7.1, at rates from below
// the telephone's to far above a studio's.
constexpr std::uint32_t kMostChannels = 8;
constexpr std::uint32_t kLowestRate = 1000;
constexpr std::uint32_t kHighestRate = 768000;
// More chunks than any real file has.
constexpr int kChunkCountLimit = 1024;
// Tags and loop points are read whole; more than this is no real file's.
constexpr std::uint64_t kReadWholeLimit = std::uint64_t(16) << 20;

constexpr std::uint16_t kMsAdpcm = 2;
constexpr std::uint16_t kALaw = 6;
constexpr std::uint16_t kMuLaw = 7;
constexpr std::uint16_t kImaAdpcm = 0x11;

constexpr std::size_t kExtensibleFormatBytes = 40;
// The sampler chunk: nine fields, then loops of six fields each.
constexpr std::size_t kSamplerBytes = 36;
constexpr std::size_t kLoopBytes = 24;

std::uint32_t Le(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

std::uint32_t Be(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

bool Is(const unsigned char* id, const char* tag) {
    return std::memcmp(id, tag, 4) == 0;
}

std::optional<std::vector<unsigned char>> ReadWhole(const ReadFileBytes& read, std::uint64_t at,
                                                    std::uint64_t size) {
    if (size > kReadWholeLimit) return std::nullopt;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !read(at, bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
}

bool RateSound(double rate) {
    return rate >= kLowestRate && rate <= kHighestRate;
}

std::optional<WaveFormat> ReadWaveFormat(const ReadFileBytes& read, std::uint64_t at,
                                         std::uint64_t length) {
    if (length < kWaveFormatFixedBytes) return std::nullopt;
    unsigned char bytes[kExtensibleFormatBytes] = {};
    const std::size_t size =
        length >= kExtensibleFormatBytes ? sizeof bytes : kWaveFormatFixedBytes;
    if (!read(at, bytes, size)) return std::nullopt;
    WaveFormat format = WaveFormatFields(bytes);
    if (format.tag == kWaveExtensible) {
        // The coding is the first field of the sub-format's GUID.
        if (size < kExtensibleFormatBytes) return std::nullopt;
        format.tag = static_cast<std::uint16_t>(Le(bytes + 24, 2));
    }
    return format;
}

bool WaveFormatSound(const WaveFormat& f) {
    if (f.channels == 0 || f.channels > kMostChannels || !RateSound(f.rate)) return false;
    switch (f.tag) {
        case kWavePcm:
        case kWaveFloat:
            return WaveSamplesAgree(f);
        case kALaw:
        case kMuLaw:
            return f.bits == 8 && f.blockAlign == f.channels;  // a byte a sample
        // A block opens with a header per channel, then the samples.
        case kMsAdpcm:
            return f.bits == 4 && f.blockAlign > 7 * f.channels;
        case kImaAdpcm:
            return f.bits == 4 && f.blockAlign > 4 * f.channels && f.blockAlign % 4 == 0;
        default:
            return false;
    }
}

// The tag texts of an INFO list are found by scanning its bytes for their
// names; each one found must hold a size that fits, and a text that ends
// inside the chunk.
bool InfoListSound(const std::vector<unsigned char>& list) {
    if (list.size() < 4) return false;
    if (!Is(list.data(), "INFO")) return true;
    static const char* const kTexts[] = {"INAM", "IART", "IALB", "BCPR"};
    for (std::size_t i = 4; i + 4 < list.size();) {
        const bool text = std::any_of(std::begin(kTexts), std::end(kTexts),
                                      [&](const char* name) { return Is(&list[i], name); });
        if (!text) {
            ++i;
            continue;
        }
        if (i + 8 > list.size()) return false;
        const std::uint64_t start = i + 8;
        const std::uint64_t length = Le(&list[i + 4], 4);
        if (length > list.size() - start) return false;
        if (std::find(list.begin() + std::ptrdiff_t(start), list.end(), 0) == list.end())
            return false;
        i = static_cast<std::size_t>(start + length);
    }
    return true;
}

// Every loop the sampler chunk counts is in it, and runs forward within
// the `frames` there are.
bool SamplerSound(const std::vector<unsigned char>& sampler, std::uint64_t frames) {
    if (sampler.size() < kSamplerBytes) return false;
    const std::uint64_t loops = Le(&sampler[28], 4);
    if (loops > (sampler.size() - kSamplerBytes) / kLoopBytes) return false;
    for (std::uint64_t n = 0; n < loops; ++n) {
        const unsigned char* loop = &sampler[kSamplerBytes + n * kLoopBytes];
        const std::uint32_t start = Le(loop + 8, 4);
        const std::uint32_t end = Le(loop + 12, 4);
        if (start > end || end >= frames) return false;
    }
    return true;
}

struct Span {
    std::uint64_t at = 0;
    std::uint64_t length = 0;
};

// One walk over a wave's chunks: on even offsets as the format has them,
// or packed as some readers walk them (stopping at a chunk of no length),
// so that whatever a reader finds has been looked at.
bool WaveChunksSound(const ReadFileBytes& read, std::uint64_t fileSize, bool padded) {
    std::optional<WaveFormat> format;
    std::optional<std::uint64_t> samples;
    std::vector<Span> samplers;
    std::uint64_t at = 12;
    for (int count = 0; at + 8 <= fileSize; ++count) {
        unsigned char header[8];
        if (count == kChunkCountLimit || !read(at, header, sizeof header)) return false;
        const std::uint64_t length = Le(header + 4, 4);
        if (!padded && length == 0) break;
        const std::uint64_t body = at + 8;
        const std::uint64_t there = fileSize - body;
        // Samples may be cut short; what is read whole must all be there.
        if (Is(header, "data")) {
            if (samples) return false;
            samples = std::min(length, there);
        } else if (Is(header, "fmt ") || Is(header, "smpl") || Is(header, "LIST") ||
                   Is(header, "id3 ")) {
            if (length > there) return false;
        }
        if (Is(header, "fmt ")) {
            if (format) return false;
            format = ReadWaveFormat(read, body, length);
            if (!format || !WaveFormatSound(*format)) return false;
        } else if (Is(header, "smpl")) {
            samplers.push_back({body, length});
        } else if (Is(header, "LIST")) {
            const auto list = ReadWhole(read, body, length);
            if (!list || !InfoListSound(*list)) return false;
        }
        at = body + length + (padded ? (length & 1) : 0);
    }
    if (!format || !samples) return !padded;  // a packed walk may lose its way
    const std::uint64_t frames = *samples / format->blockAlign;
    for (const Span& span : samplers) {
        const auto sampler = ReadWhole(read, span.at, span.length);
        if (!sampler || !SamplerSound(*sampler, frames)) return false;
    }
    return true;
}

// An 80-bit IEEE extended number, as AIFF gives its rate.
double ExtendedToDouble(const unsigned char* bytes) {
    const int exponent = int(Be(bytes, 2) & 0x7fff);
    const double mantissa = double(Be(bytes + 2, 4)) * 4294967296.0 + double(Be(bytes + 6, 4));
    const double value = std::ldexp(mantissa, exponent - 16383 - 63);
    return (bytes[0] & 0x80) != 0 ? -value : value;
}

bool AiffCommonSound(const ReadFileBytes& read, std::uint64_t at, std::uint64_t length) {
    constexpr std::size_t kCommonBytes = 18;
    unsigned char common[kCommonBytes];
    if (length < kCommonBytes || !read(at, common, sizeof common)) return false;
    const std::uint32_t channels = Be(common, 2);
    const std::uint32_t bits = Be(common + 6, 2);
    return channels >= 1 && channels <= kMostChannels &&
           (bits == 8 || bits == 16 || bits == 24 || bits == 32) &&
           RateSound(ExtendedToDouble(common + 8));
}

}  // namespace

bool WaveHeadersSound(const ReadFileBytes& read, std::uint64_t fileSize) {
    return WaveChunksSound(read, fileSize, true) && WaveChunksSound(read, fileSize, false);
}

bool AiffHeadersSound(const ReadFileBytes& read, std::uint64_t fileSize) {
    bool common = false;
    bool samples = false;
    std::uint64_t at = 12;
    for (int count = 0; at + 8 <= fileSize; ++count) {
        unsigned char header[8];
        if (count == kChunkCountLimit || !read(at, header, sizeof header)) return false;
        const std::uint64_t length = Be(header + 4, 4);
        const std::uint64_t body = at + 8;
        const std::uint64_t there = fileSize - body;
        if (Is(header, "SSND")) {
            // Where the samples start within the chunk, past a header of 8.
            unsigned char offset[4];
            if (samples || length < 8 || there < 8 || !read(body, offset, sizeof offset))
                return false;
            if (Be(offset, 4) > std::min(length, there) - 8) return false;
            samples = true;
        } else {
            if (length > there) return false;
            if (Is(header, "COMM")) {
                if (common || !AiffCommonSound(read, body, length)) return false;
                common = true;
            }
        }
        at = body + length + (length & 1);
    }
    return common && samples;
}

}  // namespace quirandel
