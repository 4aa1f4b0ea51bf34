#include "apps/quirandel/screen_saver_switches.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace quirandel {

namespace {

using Mode = ScreenSaverSwitch::Mode;

std::string_view TrimLeadingBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string_view TrimTrailingBlanks(std::string_view text) {
    const std::size_t last = text.find_last_not_of(" \t");
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

// Digits only, as Windows writes a handle; nothing on a sign, a letter or
// a number too large.
std::optional<std::uint64_t> UnsignedDecimal(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

std::string Joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        if (!text.empty()) text += ' ';
        text += arg;
    }
    return text;
}

// The text of a window's handle after the switch's letter: ":1234",
// " 1234" (the switch and its handle quoted as one argument), or, when
// nothing follows the letter, the next argument. `used` counts the
// arguments taken, the switch's own included.
std::string_view HandleText(const std::vector<std::string>& args, std::string_view afterLetter,
                            std::size_t& used) {
    used = 1;
    std::string_view text = TrimLeadingBlanks(afterLetter);
    if (!text.empty() && text.front() == ':') text = TrimLeadingBlanks(text.substr(1));
    if (afterLetter.empty() && args.size() > 1) {
        used = 2;
        text = TrimLeadingBlanks(args[1]);
    }
    return TrimTrailingBlanks(text);
}

// What was given is quoted only so far: the message box grows with its
// text, past the screen's edge for a long argument.
constexpr std::size_t kQuotedCharacters = 40;
constexpr const char* kEllipsis = "\xE2\x80\xA6";

bool StartsCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// `text` (UTF-8) cut after `limit` characters, an ellipsis for the rest;
// line breaks and other control characters as blanks, so it stays one
// line.
std::string Excerpt(const std::string& text, std::size_t limit) {
    std::string excerpt;
    std::size_t characters = 0;
    for (const char byte : text) {
        if (StartsCharacter(byte) && ++characters > limit) return excerpt + kEllipsis;
        const unsigned char value = static_cast<unsigned char>(byte);
        excerpt += value < 0x20 || value == 0x7F ? ' ' : byte;
    }
    return excerpt;
}

ScreenSaverSwitch Unknown(const std::vector<std::string>& args) {
    ScreenSaverSwitch result;
    result.mode = Mode::Unknown;
    result.given = Joined(args);
    return result;
}

}  // namespace

ScreenSaverSwitch ParseScreenSaverSwitches(const std::vector<std::string>& args) {
    if (args.empty()) return {};
    const std::string_view first = args.front();
    if (first.size() < 2 || (first[0] != '/' && first[0] != '-')) return Unknown(args);
    const std::string_view afterLetter = first.substr(2);

    ScreenSaverSwitch result;
    std::size_t used = 1;
    switch (first[1]) {
        case 's':
        case 'S':
            if (!afterLetter.empty()) return Unknown(args);
            result.mode = Mode::ScreenSaver;
            break;
        case 'p':
        case 'P': {
            const std::optional<std::uint64_t> window =
                UnsignedDecimal(HandleText(args, afterLetter, used));
            if (!window || *window == 0) return Unknown(args);
            result.mode = Mode::Preview;
            result.window = *window;
            break;
        }
        case 'c':
        case 'C': {
            const std::string_view text = HandleText(args, afterLetter, used);
            const std::optional<std::uint64_t> window =
                text.empty() ? std::optional<std::uint64_t>(0) : UnsignedDecimal(text);
            if (!window) return Unknown(args);
            result.mode = Mode::Settings;
            result.window = *window;
            break;
        }
        default:
            return Unknown(args);
    }
    // Nothing may follow what the switch takes.
    if (used != args.size()) return Unknown(args);
    return result;
}

std::string SwitchesExplained(const std::string& given) {
    // Short lines: a message box wraps long ones where it likes.
    return "QUIRANDEL does not know \"" + Excerpt(given, kQuotedCharacters) +
           "\".\n"
           "\n"
           "It takes one of these switches:\n"
           "/s  to run the screen saver,\n"
           "/p <window>  to draw its preview in that window,\n"
           "/c  to open its settings,\n"
           "or none for the show, until a click or a character key.\n"
           "\n"
           "The letter may be in either case, after / or -.\n"
           "A window is given by its number, after a blank or a\n"
           "colon: /p 1234 or /p:1234.";
}

}  // namespace quirandel
