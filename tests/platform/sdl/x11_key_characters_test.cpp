/*
 * Checks CharacterOfKeysym against a table of keysyms, each paired with whether Alt is held and
 * the character expected, or none. It also checks IsAltKeysym on keysyms on both sides of the Alt
 * range. CaseName turns each table row into a named case, and PrintTo makes a failure show that
 * name instead of the raw struct.
 */
#include "platform/x11/x11_key_characters.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "tests/support/case_name.h"

namespace quirandel {
namespace {

// One row of the table; an empty `character` means the keysym must give no character at all.
struct KeysymCase {
    const char* name;
    unsigned long keysym;
    bool altHeld;
    std::optional<int> character;
};

// gtest finds this overload by argument-dependent lookup and uses it whenever it prints a
// KeysymCase.
void PrintTo(const KeysymCase& key, std::ostream* out) {
    *out << key.name;
}

class KeyCharacters : public testing::TestWithParam<KeysymCase> {};

TEST_P(KeyCharacters, GiveTheSameSetAsTheSdlTranslation) {
    // Some keysyms appear twice with only altHeld differing: Tab gives 9 and 'a' gives 'a' without
    // Alt, but both give nothing with it.
    EXPECT_EQ(CharacterOfKeysym(GetParam().keysym, GetParam().altHeld), GetParam().character);
}

// UnicodeEuro expects the keysym less 0x1000000 (0x10020ac gives 0x20ac), while EWithAcute and
// CyrillicLetter expect the keysym value itself. Return and KeypadEnter both give 13, and
// modifiers, dead keys, arrows, function keys and NoSymbol give none.
INSTANTIATE_TEST_SUITE_P(Table, KeyCharacters,
                         testing::Values(KeysymCase{"LetterA", 0x61, false, 'a'},
                                         KeysymCase{"Space", 0x20, false, ' '},
                                         KeysymCase{"Tilde", 0x7e, false, '~'},
                                         KeysymCase{"EWithAcute", 0xe9, false, 0xe9},
                                         KeysymCase{"CyrillicLetter", 0x6c1, false, 0x6c1},
                                         KeysymCase{"UnicodeEuro", 0x10020ac, false, 0x20ac},
                                         KeysymCase{"Return", 0xff0d, false, 13},
                                         KeysymCase{"KeypadEnter", 0xff8d, false, 13},
                                         KeysymCase{"Escape", 0xff1b, false, 27},
                                         KeysymCase{"BackSpace", 0xff08, false, 8},
                                         KeysymCase{"Tab", 0xff09, false, 9},
                                         KeysymCase{"Delete", 0xffff, false, std::nullopt},
                                         KeysymCase{"LeftArrow", 0xff51, false, std::nullopt},
                                         KeysymCase{"F5", 0xffc2, false, std::nullopt},
                                         KeysymCase{"ShiftLeft", 0xffe1, false, std::nullopt},
                                         KeysymCase{"AltGr", 0xfe03, false, std::nullopt},
                                         KeysymCase{"DeadAcute", 0xfe51, false, std::nullopt},
                                         KeysymCase{"KeypadHome", 0xff95, false, std::nullopt},
                                         KeysymCase{"MediaPlay", 0x1008ff14, false, std::nullopt},
                                         KeysymCase{"NoSymbol", 0, false, std::nullopt},
                                         KeysymCase{"AltTab", 0xff09, true, std::nullopt},
                                         KeysymCase{"AltA", 0x61, true, std::nullopt}),
                         CaseName());

// The four true cases form a contiguous run, and the false ones include its neighbours on each
// side plus a letter, so a range that is too wide or too narrow fails.
TEST(AltKeys, AreAltAndMetaOnly) {
    for (unsigned long keysym : {0xffe7ul, 0xffe8ul, 0xffe9ul, 0xffeaul}) {
        EXPECT_TRUE(IsAltKeysym(keysym)) << std::hex << keysym;
    }
    for (unsigned long keysym : {0xffe3ul, 0xffe1ul, 0xffebul, 0x61ul}) {
        EXPECT_FALSE(IsAltKeysym(keysym)) << std::hex << keysym;
    }
}

}  // namespace
}  // namespace quirandel
