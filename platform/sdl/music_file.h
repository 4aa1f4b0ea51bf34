// What the mixer may be given of a music file so that the memory it takes
// stays bounded whatever the file holds. Some of what the mixer reads it
// keeps whole: a wave it cannot stream (ADPCM) is decoded whole, its wave
// and AIFF readers keep every chunk but the samples whole (tags, loop
// points), and a file of no kind it knows goes to its module player, which
// reads the whole file.
#pragma once

#include <cstdint>

namespace quirandel {

// The layout of the sound device's samples, which a wave decoded whole is
// converted to.
struct SampleFormat {
    int rate = 0;
    int channels = 0;
    int bytesPerSample = 0;
};

struct MusicFileUse {
    bool stream = false;       // may go to the mixer's streaming reader
    bool decodeWhole = false;  // may be decoded whole when that refuses it
};

// Decoded sound held whole, in the larger of its own and the device's
// layout: six minutes at 44.1 kHz in stereo, ample for a loop. Decoding
// and converting it briefly holds up to about twice as much again.
inline constexpr std::uint64_t kDecodedLimit = std::uint64_t(64) << 20;
// A chunk besides the samples: tags and loop points take kilobytes.
inline constexpr std::uint64_t kChunkLimit = std::uint64_t(16) << 20;
// A file read whole: modules and MIDI files take a few megabytes at most.
inline constexpr std::uint64_t kWholeFileLimit = std::uint64_t(64) << 20;

// Judges the regular file open as `fd` from its headers, without moving its
// offset; nothing may be done with a file that cannot be read.
MusicFileUse InspectMusicFile(int fd, const SampleFormat& device);

}  // namespace quirandel
