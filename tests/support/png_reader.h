// Reads a PNG back for tests that check frames pixel by pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quirandel::testing {

struct DecodedPng {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row after row

    bool Ok() const { return width > 0 && height > 0; }
    std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// An empty image (Ok() false) when the file cannot be read as a PNG.
DecodedPng ReadPng(const std::string& path);

}  // namespace quirandel::testing
