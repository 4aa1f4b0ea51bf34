#include "tests/support/png_reader.h"

#include <png.h>

namespace quirandel::testing {

DecodedPng ReadPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return {};
    DecodedPng decoded;
    decoded.width = int(image.width);
    decoded.height = int(image.height);
    decoded.pixels.resize(std::size_t(decoded.width) * decoded.height);
    for (std::size_t i = 0; i < decoded.pixels.size(); ++i) {
        const std::uint8_t* p = &rgb[i * 3];
        decoded.pixels[i] = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    }
    return decoded;
}

}  // namespace quirandel::testing
