#include "platform/virtual/png_writer.h"

#include <png.h>

#include <cstdint>
#include <vector>

namespace quirandel {

namespace {

std::vector<std::uint8_t> RgbBytes(const Canvas& canvas) {
    std::vector<std::uint8_t> bytes(std::size_t(canvas.Width()) * canvas.Height() * 3);
    std::uint8_t* out = bytes.data();
    for (int y = 0; y < canvas.Height(); ++y) {
        const std::uint32_t* row = canvas.Row(y);
        for (int x = 0; x < canvas.Width(); ++x) {
            const std::uint32_t pixel = row[x];
            *out++ = std::uint8_t(pixel >> 16);
            *out++ = std::uint8_t(pixel >> 8);
            *out++ = std::uint8_t(pixel);
        }
    }
    return bytes;
}

}  // namespace

std::string WritePng(const Canvas& canvas, const std::string& path) {
    if (canvas.Width() <= 0 || canvas.Height() <= 0) return "cannot write an empty image " + path;
    const std::vector<std::uint8_t> bytes = RgbBytes(canvas);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(canvas.Width());
    image.height = png_uint_32(canvas.Height());
    image.format = PNG_FORMAT_RGB;
    image.flags = PNG_IMAGE_FLAG_FAST;
    if (png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) == 0) {
        std::string message = "cannot write " + path + ": " + image.message;
        png_image_free(&image);
        return message;
    }
    return "";
}

}  // namespace quirandel
