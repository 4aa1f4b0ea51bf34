// Whether the headers of a wave (RIFF) or AIFF file hold only what a sound
// library that trusts them can take: a channel count, rate, sample size and
// block size it can play, chunks that fit in the file, tags whose texts end
// inside their chunk, and loop points that count loops that are there and
// lie within the samples. SDL2_mixer reads these fields as they are and
// divides by them, loops over them and reads where they point; a file that
// fails here is silence, whatever the library would have made of it.
//
// Nothing here touches the system: the file is read through a function, so
// that every platform's music can be judged the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quirandel {

// Reads `size` bytes at `offset` into `buffer`; false unless all are there.
using ReadFileBytes =
    std::function<bool(std::uint64_t offset, unsigned char* buffer, std::size_t size)>;

// `fileSize` bytes that start with "RIFF", four bytes, "WAVE".
bool WaveHeadersSound(const ReadFileBytes& read, std::uint64_t fileSize);
// `fileSize` bytes that start with "FORM", four bytes, "AIFF" or "AIFC".
bool AiffHeadersSound(const ReadFileBytes& read, std::uint64_t fileSize);

}  // namespace quirandel
