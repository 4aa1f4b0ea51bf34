// PNG decoding on zlib for the tests: 8-bit RGB or RGBA, not interlaced,
// any of the five row filters; chunk CRCs are checked, so a file that only
// this reader could read is still caught.
#include "tests/support/png_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quirandel::testing {

namespace {

// PNG stores lengths, sizes and CRCs high byte first: 00 00 00 0D reads as 13.
std::uint32_t BigEndian(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}

// `raw` must already have the exact decoded size: success needs the stream to end and the buffer
// to be full, so too little or too much data fails.
bool Inflate(const std::vector<std::uint8_t>& compressed, std::vector<std::uint8_t>& raw) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = uInt(compressed.size());
    stream.next_out = raw.data();
    stream.avail_out = uInt(raw.size());
    const int status = inflate(&stream, Z_FINISH);
    const bool whole = status == Z_STREAM_END && stream.avail_out == 0;
    inflateEnd(&stream);
    return whole;
}

// Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a = 10, b = 20, c =
// 15: p = 15, so c wins at distance 0.
std::uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return std::uint8_t(a);
    return std::uint8_t(pb <= pc ? b : c);
}

// Undoes each row's filter in place; false for an unknown filter.
bool Unfilter(std::vector<std::uint8_t>& raw, int height, std::size_t stride, int channels) {
    for (int y = 0; y < height; ++y) {
        // Each stored row is one filter byte followed by `stride` data bytes.
        std::uint8_t* row = raw.data() + std::size_t(y) * (stride + 1);
        const std::uint8_t filter = row[0];
        std::uint8_t* cur = row + 1;
        // The first row has no row above, so b and c count as 0.
        const std::uint8_t* up = y > 0 ? cur - (stride + 1) : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            // `a` is the same channel one pixel to the left, already unfiltered because i runs
            // left to right.
            const int a = i >= std::size_t(channels) ? cur[i - channels] : 0;
            const int b = up != nullptr ? up[i] : 0;
            const int c = up != nullptr && i >= std::size_t(channels) ? up[i - channels] : 0;
            switch (filter) {
                case 0:
                    break;
                case 1:
                    // The byte cast wraps modulo 256, as the filters are defined.
                    cur[i] = std::uint8_t(cur[i] + a);
                    break;
                case 2:
                    cur[i] = std::uint8_t(cur[i] + b);
                    break;
                case 3:
                    // The sum is taken in int before halving, so 200 and 100 average to 150
                    // without 8-bit overflow.
                    cur[i] = std::uint8_t(cur[i] + (a + b) / 2);
                    break;
                case 4:
                    cur[i] = std::uint8_t(cur[i] + Paeth(a, b, c));
                    break;
                default:
                    return false;
            }
        }
    }
    return true;
}

}  // namespace

DecodedPng ReadPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file reads as empty and fails the signature check.
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) return {};

    int width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> compressed;
    bool ended = false;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so 12 bytes plus
    // the length. The loop stops at IEND or when fewer than 12 bytes remain.
    for (std::size_t at = 8; !ended && at + 12 <= file.size();) {
        const std::uint32_t length = BigEndian(&file[at]);
        // Compared by subtraction so that a huge length cannot overflow at + 12 + length; the loop
        // condition keeps the subtraction from going below zero.
        if (length > file.size() - at - 12) return {};
        const std::uint8_t* type = &file[at + 4];
        const std::uint8_t* data = type + 4;
        // The CRC covers the type and the data, length + 4 bytes, but not the length field.
        if (crc32(crc32(0, nullptr, 0), type, length + 4) != BigEndian(data + length)) return {};
        const std::string name(type, type + 4);
        // An IHDR of any other length is skipped, leaving width 0, so the file is refused below.
        if (name == "IHDR" && length == 13) {
            width = int(BigEndian(data));
            height = int(BigEndian(data + 4));
            const std::uint8_t depth = data[8], colour = data[9], interlace = data[12];
            // Accepts only 8-bit samples, colour type 2 (RGB) or 6 (RGBA), and no interlacing.
            if (depth != 8 || interlace != 0 || (colour != 2 && colour != 6)) return {};
            channels = colour == 2 ? 3 : 4;
        } else if (name == "IDAT") {
            // The zlib stream may be split over several IDAT chunks, so they are joined in order.
            compressed.insert(compressed.end(), data, data + length);
        } else if (name == "IEND") {
            ended = true;
        }
        at += 12 + std::size_t(length);
    }
    if (!ended || width <= 0 || height <= 0 || channels == 0) return {};

    // For example, 320 RGB pixels give a stride of 960 bytes, stored as 961 with the filter byte.
    const std::size_t stride = std::size_t(width) * channels;
    std::vector<std::uint8_t> raw((stride + 1) * height);
    if (!Inflate(compressed, raw) || !Unfilter(raw, height, stride, channels)) return {};
    DecodedPng decoded;
    decoded.width = width;
    decoded.height = height;
    decoded.pixels.resize(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = raw.data() + std::size_t(y) * (stride + 1) + 1;
        for (int x = 0; x < width; ++x, p += channels) {
            // Packed as 0xRRGGBB with alpha dropped: (255, 128, 0) becomes 0xFF8000.
            decoded.pixels[std::size_t(y) * width + x] =
                (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
        }
    }
    return decoded;
}

}  // namespace quirandel::testing
