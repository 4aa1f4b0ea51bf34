#include "platform/web/key_characters.h"

#include <vector>

namespace quirandel {
namespace {

struct NamedKey {
    const char* name;
    int character;
};

// The named keys that type a character; every other name (ArrowLeft, F1,
// Shift, Delete, Dead, Process, Unidentified...) types none. The keypad's
// Enter is "Enter" too.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", 13},
    {"Escape", 27},
    {"Backspace", 8},
    {"Tab", 9},
};

// The code points of UTF-8 text; empty when it is not well formed.
std::vector<int> CodePoints(const std::string& text) {
    std::vector<int> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if ((lead >= 0x80 && lead < 0xC0) || lead >= 0xF8) return {};
        const std::size_t extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        if (i + extra >= text.size()) return {};  // cut short
        int point = extra == 0 ? lead : lead & (0x3F >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return {};
            point = (point << 6) | (next & 0x3F);
        }
        points.push_back(point);
        i += extra + 1;
    }
    return points;
}

bool IsAsciiLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::optional<int> CharacterOfBrowserKey(const BrowserKey& press) {
    if (press.alt || press.meta) return std::nullopt;
    for (const NamedKey& named : kNamedKeys) {
        if (press.key == named.name) return named.character;
    }
    // A key that types text names it as one character; a key that does not
    // has a name of several letters.
    const std::vector<int> points = CodePoints(press.key);
    if (points.size() != 1) return std::nullopt;
    const int character = points.front();
    // Ctrl with a letter is that letter's control character, as a console
    // would read it (Ctrl+A is 1).
    if (press.ctrl && IsAsciiLetter(character)) return (character & 0x1F);
    return character;
}

}  // namespace quirandel
