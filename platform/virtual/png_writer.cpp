/*
 * Builds a whole PNG file in memory and then writes it in one go. CompressRows turns the canvas
 * into one deflate stream of rows, each a filter byte followed by RGB bytes. Header lays out the
 * IHDR fields from the canvas size, and PutChunk frames each payload with its big-endian length
 * and CRC. WritePng joins the signature, IHDR, IDAT and IEND in that order and opens the file only
 * after compression has succeeded, so a failure before that point leaves an existing file as it
 * was.
 */
#include "platform/virtual/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quirandel {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kBitDepth = 8;
// Colour type 2 is truecolour without alpha, so at bit depth 8 each pixel takes three bytes in a
// row.
constexpr std::uint8_t kColourTypeRgb = 2;
// Filter type 0 stores each row as it is, which trades some compression for speed.
constexpr std::uint8_t kNoFilter = 0;

// PNG stores its integers most significant byte first, so 0x01020304 appends the bytes 01 02 03
// 04.
void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

// Length, type, data and the CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
    PutBigEndian(out, std::uint32_t(data.size()));
    // The CRC covers the type and the data but not the length, so the position just after the
    // length is kept.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // A null buffer makes crc32 return the starting value it expects.
    uLong crc = crc32(0, nullptr, 0);
    crc = crc32(crc, out.data() + typeAt, 4);
    // In pieces: uInt is 32 bits everywhere, a chunk may be longer.
    for (std::size_t done = 0; done < data.size();) {
        // Pieces of 1 << 30 bytes always fit in uInt, whatever size_t is.
        const std::size_t piece = std::min<std::size_t>(data.size() - done, 1u << 30);
        crc = crc32(crc, data.data() + done, uInt(piece));
        done += piece;
    }
    // uLong may be wider than 32 bits, but the CRC fills only the low 32.
    PutBigEndian(out, std::uint32_t(crc));
}

// The IHDR payload is 13 bytes: width and height at four bytes each, then five one-byte fields.
std::vector<std::uint8_t> Header(const Canvas& canvas) {
    std::vector<std::uint8_t> header;
    PutBigEndian(header, std::uint32_t(canvas.Width()));
    PutBigEndian(header, std::uint32_t(canvas.Height()));
    // Bit depth, colour type, compression, filter method, no interlace.
    header.insert(header.end(), {kBitDepth, kColourTypeRgb, 0, 0, 0});
    return header;
}

// The image data: each row a filter byte and the row's RGB bytes, deflated
// a row at a time so no second copy of the whole image is made.
bool CompressRows(const Canvas& canvas, std::vector<std::uint8_t>& out) {
    // Zero-initialising leaves zalloc, zfree and opaque null, which makes deflateInit use zlib's
    // own allocator.
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) return false;
    // One filter byte plus three bytes per pixel; a width of 640 gives 1921 bytes.
    std::vector<std::uint8_t> row(1 + std::size_t(canvas.Width()) * 3);
    std::uint8_t buffer[1 << 16];
    bool ok = true;
    // The loop runs one pass past the last row. That pass feeds no input and asks for Z_FINISH,
    // which flushes whatever deflate still holds.
    for (int y = 0; ok && y <= canvas.Height(); ++y) {
        const bool last = y == canvas.Height();
        if (!last) {
            std::uint8_t* to = row.data();
            *to++ = kNoFilter;
            const std::uint32_t* from = canvas.Row(y);
            for (int x = 0; x < canvas.Width(); ++x) {
                *to++ = std::uint8_t(from[x] >> 16);
                *to++ = std::uint8_t(from[x] >> 8);
                *to++ = std::uint8_t(from[x]);
            }
        }
        stream.next_in = row.data();
        stream.avail_in = last ? 0 : uInt(row.size());
        int status = Z_OK;
        // The loop goes on while deflate fills the whole buffer, since more output may be waiting.
        // On the finishing pass it also goes on until deflate reports Z_STREAM_END.
        do {
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            if (status == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0 || (last && status != Z_STREAM_END));
    }
    // Reached on success and on failure alike, so the stream's memory is released either way.
    deflateEnd(&stream);
    return ok;
}

}  // namespace

std::string WritePng(const Canvas& canvas, const std::string& path) {
    // A zero or negative size is turned away before any compression is done.
    if (canvas.Width() <= 0 || canvas.Height() <= 0) return "cannot write an empty image " + path;
    std::vector<std::uint8_t> data;
    if (!CompressRows(canvas, data)) return "cannot compress the image for " + path;
    std::vector<std::uint8_t> file(std::begin(kSignature), std::end(kSignature));
    PutChunk(file, "IHDR", Header(canvas));
    PutChunk(file, "IDAT", data);
    PutChunk(file, "IEND", {});

    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return "cannot write " + path + ": " + std::strerror(errno);
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // Close errors are checked as well, because buffered data may only reach the disk when the
    // file is closed.
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) return "cannot write " + path + ": the disk refused the data";
    return "";
}

}  // namespace quirandel
