#include "platform/x11/x11_key_characters.h"

namespace quirandel {
namespace {

// Key symbol values as the X protocol fixes them (keysymdef.h).
constexpr unsigned long kBackSpace = 0xff08;
constexpr unsigned long kTab = 0xff09;
constexpr unsigned long kReturn = 0xff0d;
constexpr unsigned long kEscape = 0xff1b;
constexpr unsigned long kKeypadEnter = 0xff8d;
constexpr unsigned long kMetaLeft = 0xffe7;
constexpr unsigned long kAltRight = 0xffea;
// Latin-1 printables, then the legacy national sets; 0xfe00 on are
// modifiers, dead keys and function keys.
constexpr unsigned long kFirstPrintable = 0x20;
constexpr unsigned long kLastAscii = 0x7e;
constexpr unsigned long kFirstLatin1 = 0xa0;
constexpr unsigned long kEndOfLegacySets = 0xfe00;
// Key symbols that name a Unicode code point directly.
constexpr unsigned long kUnicodeBase = 0x1000000;
constexpr unsigned long kUnicodeEnd = 0x1110000;
constexpr int kEnter = 13;

}  // namespace

bool IsAltKeysym(unsigned long keysym) {
    return keysym >= kMetaLeft && keysym <= kAltRight;
}

std::optional<int> CharacterOfKeysym(unsigned long keysym, bool altHeld) {
    if (altHeld) return std::nullopt;
    switch (keysym) {
        case kReturn:
        case kKeypadEnter:
            return kEnter;
        case kBackSpace:
        case kTab:
        case kEscape:
            return int(keysym & 0xff);
        default:
            break;
    }
    if (keysym >= kFirstPrintable && keysym <= kLastAscii) return int(keysym);
    if (keysym >= kFirstLatin1 && keysym < kEndOfLegacySets) return int(keysym);
    if (keysym >= kUnicodeBase + kFirstPrintable && keysym < kUnicodeEnd) {
        return int(keysym - kUnicodeBase);
    }
    return std::nullopt;
}

}  // namespace quirandel
