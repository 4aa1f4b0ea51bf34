// RIFF WAVE files checked against their own bytes before a sound layer
// sees them. A system's sound layer reads a wave from memory trusting every
// size and field in its header: a chunk that claims more bytes than the
// file holds is read past the buffer, and a format of no channels divides
// by zero. Pure C++ over a byte buffer, so every system's backend can use it
// and the damaged files are tested without a sound device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quirandel {

// The fields of a wave format a sound layer computes with.
struct WaveFormat {
    // The format's tag; for WAVE_FORMAT_EXTENSIBLE the tag its subformat
    // stands for (1 for PCM, 3 for floating point), once a reader has
    // looked there.
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t byteRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bits = 0;
};

constexpr std::uint16_t kWavePcm = 1;
constexpr std::uint16_t kWaveFloat = 3;
constexpr std::uint16_t kWaveExtensible = 0xFFFE;
// The fixed part every format chunk opens with (PCMWAVEFORMAT).
constexpr std::size_t kWaveFormatFixedBytes = 16;

// The fixed part of the format chunk whose body starts at `body`, as it is.
WaveFormat WaveFormatFields(const std::uint8_t* body);

// For PCM (8, 16, 24 or 32 bits) and floating point (32 or 64 bits): the
// sample size is one of those, and a block is one sample per channel.
bool WaveSamplesAgree(const WaveFormat& format);

// Where a playable wave's parts are in its file.
struct WaveLayout {
    WaveFormat format;
    std::size_t formatOffset = 0;  // the format chunk's body
    std::size_t formatSize = 0;
    std::size_t dataOffset = 0;  // the samples: whole blocks within the file
    std::size_t dataSize = 0;
};

// The layout of the RIFF WAVE file `bytes` (the whole file), or nothing
// when a sound layer could not play it safely: no RIFF WAVE header, no
// format chunk wholly within the file, a format whose fields are missing,
// zero or inconsistent (for PCM and floating point the block is channels x
// bits / 8 bytes and the byte rate is rate x block), or no whole block of
// samples. Samples cut short by the end of the file (a truncated copy) are
// the blocks that are there.
std::optional<WaveLayout> ReadWaveLayout(const std::uint8_t* bytes, std::size_t size);

// Rewrites `bytes`, the whole of a wave file, as the RIFF WAVE file of its
// format chunk and its samples alone, every size in it exact; false, with
// `bytes` emptied, when ReadWaveLayout finds nothing playable.
bool KeepPlayableWave(std::vector<std::uint8_t>& bytes);

}  // namespace quirandel
