/*
 * Checks CharacterOfBrowserKey, which maps a browser key value and its modifier flags to the
 * character code the press yields, or to none. Each table case names a press and its expected
 * code.
 */
#include "platform/web/key_characters.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/case_name.h"

namespace quirandel {
namespace {

struct KeyCase {
    std::string name;
    BrowserKey press;
    std::optional<int> character;
};

// Lets gtest name a case in its messages.
std::ostream& operator<<(std::ostream& out, const KeyCase& c) {
    return out << c.name;
}

BrowserKey Key(std::string key) {
    return BrowserKey{std::move(key)};
}

// The second field set to true is the press the Ctrl cases use.
BrowserKey WithCtrl(std::string key) {
    return BrowserKey{std::move(key), true};
}

class BrowserKeyTable : public testing::TestWithParam<KeyCase> {};

TEST_P(BrowserKeyTable, YieldsTheExpectedCharacter) {
    EXPECT_EQ(CharacterOfBrowserKey(GetParam().press), GetParam().character);
}

// A single character gives its own code, whether it is ASCII or UTF-8 of two or four bytes, and
// Enter, Escape, Backspace and Tab give 13, 27, 8 and 9. Ctrl with a letter of either case gives
// its place in the alphabet, so c gives 3 and Z gives 26, but it leaves digits and Enter as they
// are. Other named keys, Alt or system-key presses, empty text and broken UTF-8 give nothing.
INSTANTIATE_TEST_SUITE_P(
    KeyboardEvents, BrowserKeyTable,
    testing::Values(KeyCase{"Letter", Key("a"), 'a'}, KeyCase{"ShiftedLetter", Key("Q"), 'Q'},
                    KeyCase{"Digit", Key("7"), '7'}, KeyCase{"Space", Key(" "), ' '},
                    KeyCase{"Punctuation", Key("*"), '*'}, KeyCase{"Enter", Key("Enter"), 13},
                    KeyCase{"Escape", Key("Escape"), 27}, KeyCase{"Backspace", Key("Backspace"), 8},
                    KeyCase{"Tab", Key("Tab"), 9}, KeyCase{"CtrlC", WithCtrl("c"), 3},
                    KeyCase{"CtrlShiftZ", WithCtrl("Z"), 26},
                    KeyCase{"CtrlDigitStaysDigit", WithCtrl("1"), '1'},
                    KeyCase{"CtrlEnter", WithCtrl("Enter"), 13},
                    KeyCase{"AccentedLetter", Key("\xC3\xA9"), 0xE9},
                    KeyCase{"BeyondTheFirstPlane", Key("\xF0\x9F\x98\x80"), 0x1F600},
                    KeyCase{"AltLetterNothing", BrowserKey{"x", false, true, false}, std::nullopt},
                    KeyCase{"SystemKeyLetterNothing", BrowserKey{"q", false, false, true},
                            std::nullopt},
                    KeyCase{"ArrowNothing", Key("ArrowLeft"), std::nullopt},
                    KeyCase{"FunctionKeyNothing", Key("F5"), std::nullopt},
                    KeyCase{"ShiftAloneNothing", Key("Shift"), std::nullopt},
                    KeyCase{"CtrlAloneNothing", WithCtrl("Control"), std::nullopt},
                    KeyCase{"DeleteNothing", Key("Delete"), std::nullopt},
                    KeyCase{"DeadKeyNothing", Key("Dead"), std::nullopt},
                    KeyCase{"UnidentifiedNothing", Key("Unidentified"), std::nullopt},
                    KeyCase{"EmptyNothing", Key(""), std::nullopt},
                    KeyCase{"BrokenTextNothing", Key("\xC3"), std::nullopt},
                    KeyCase{"StrayContinuationNothing", Key("\x80"), std::nullopt}),
    CaseName());

}  // namespace
}  // namespace quirandel
