/*
 * Reads the Xft.dpi resource from the resource string the server holds and turns it into whole
 * twips per pixel, at 1440 twips to the inch.
 */
#include "platform/x11/screen_facts.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace quirandel {

namespace {

constexpr double kTwipsPerInch = 1440;
constexpr double kDefaultTwipsPerPixel = 15;  // 96 dots per inch

}  // namespace

std::optional<double> StatedDpi(Display* display) {
    const char* resources = XResourceManagerString(display);
    if (resources == nullptr) return std::nullopt;
    const char* key = "Xft.dpi:";
    const std::size_t keyLength = std::strlen(key);
    // Only the key at the start of a line counts; strtod skips the blanks after the colon.
    for (const char* line = resources; line != nullptr && *line != '\0';) {
        if (std::strncmp(line, key, keyLength) == 0) {
            const double dpi = std::strtod(line + keyLength, nullptr);
            if (dpi > 0) return dpi;
            return std::nullopt;
        }
        line = std::strchr(line, '\n');
        if (line != nullptr) ++line;
    }
    return std::nullopt;
}

double TwipsPerPixel(Display* display) {
    const std::optional<double> dpi = StatedDpi(display);
    if (!dpi) return kDefaultTwipsPerPixel;
    // At 144 dots per inch this gives 10, at 120 it gives 12; above 2880 the rounding reaches 0,
    // so the floor of 1 applies.
    const double twips = std::round(kTwipsPerInch / *dpi);
    return twips >= 1 ? twips : 1;
}

}  // namespace quirandel
