/*
 * Feeds hand-built SDL events to an InputTranslator and checks which ones become input for the
 * show: keys become characters, mouse presses become clicks, and quit or window-close events
 * become close requests. Printable characters come from the text event SDL sends after a key
 * press, while control keys come from the press itself. The translator therefore carries state
 * from one event to the next, and each case starts with a fresh one.
 */
#include "platform/sdl/input_translation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace quirandel {
namespace {

SDL_Event KeyDown(SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    // Value-initialised, so every field not set below is zero.
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event KeyUp(SDL_Keycode sym) {
    // A release is a press with its type and state changed.
    SDL_Event event = KeyDown(sym);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    return event;
}

SDL_Event TextInput(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // Copies at most one byte less than the buffer, so the zero left by value-initialisation ends
    // the string.
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    return event;
}

SDL_Event OfType(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    return event;
}

SDL_Event WindowEvent(Uint8 what) {
    SDL_Event event = OfType(SDL_WINDOWEVENT);
    event.window.event = what;
    return event;
}

// What one physical action delivers, in SDL's order, and the characters the
// show must see from it.
struct KeyCase {
    std::string name;
    std::vector<SDL_Event> events;
    std::vector<int> characters;
};

std::ostream& operator<<(std::ostream& out, const KeyCase& c) {
    return out << c.name;
}

class KeyTable : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, YieldsExactlyTheExpectedCharacters) {
    InputTranslator translator;
    std::vector<int> seen;
    for (const SDL_Event& event : GetParam().events) {
        // An event that gives no input returns an empty optional; any input it does give must be a
        // key.
        if (auto input = translator.Translate(event)) {
            ASSERT_EQ(input->kind, InputEvent::Kind::Key) << GetParam().name;
            seen.push_back(input->character);
        }
    }
    EXPECT_EQ(seen, GetParam().characters);
}

// Ctrl with a letter gives the letter's place in the alphabet, so c is 3 and z is 26. Enter,
// Escape, Backspace and Tab give 13, 27, 8 and 9. Text that follows an Alt press or a repeated
// press is dropped. Two bytes of text give the one character 0xE9.
INSTANTIATE_TEST_SUITE_P(
    PhysicalKeys, KeyTable,
    testing::Values(
        KeyCase{"LetterOnceNotTwice", {KeyDown(SDLK_a), TextInput("a"), KeyUp(SDLK_a)}, {'a'}},
        KeyCase{"ShiftedLetter", {KeyDown(SDLK_q, KMOD_LSHIFT), TextInput("Q")}, {'Q'}},
        KeyCase{"Space", {KeyDown(SDLK_SPACE), TextInput(" ")}, {' '}},
        KeyCase{"TwoLettersTwoEvents",
                {KeyDown(SDLK_a), TextInput("a"), KeyDown(SDLK_b), TextInput("b")},
                {'a', 'b'}},
        KeyCase{"Enter", {KeyDown(SDLK_RETURN)}, {13}},
        KeyCase{"KeypadEnter", {KeyDown(SDLK_KP_ENTER)}, {13}},
        KeyCase{"Escape", {KeyDown(SDLK_ESCAPE)}, {27}},
        KeyCase{"Backspace", {KeyDown(SDLK_BACKSPACE)}, {8}},
        KeyCase{"Tab", {KeyDown(SDLK_TAB)}, {9}},
        KeyCase{"CtrlC", {KeyDown(SDLK_c, KMOD_LCTRL)}, {3}},
        KeyCase{"CtrlZ", {KeyDown(SDLK_z, KMOD_RCTRL)}, {26}},
        KeyCase{"KeypadDigitThroughText", {KeyDown(SDLK_KP_5), TextInput("5")}, {'5'}},
        KeyCase{"ComposedTextAlone", {TextInput("\xC3\xA9")}, {0xE9}},
        KeyCase{"AltXNothing", {KeyDown(SDLK_x, KMOD_LALT), TextInput("x")}, {}},
        KeyCase{"HeldKeyRepeatsNothing",
                {KeyDown(SDLK_a), TextInput("a"), KeyDown(SDLK_a, KMOD_NONE, 1), TextInput("a")},
                {'a'}},
        KeyCase{"ArrowNothing", {KeyDown(SDLK_LEFT), KeyDown(SDLK_DOWN)}, {}},
        KeyCase{"F5Nothing", {KeyDown(SDLK_F5)}, {}},
        KeyCase{"ShiftAloneNothing", {KeyDown(SDLK_LSHIFT, KMOD_LSHIFT)}, {}},
        KeyCase{"CtrlAloneNothing", {KeyDown(SDLK_LCTRL, KMOD_LCTRL)}, {}},
        KeyCase{"DeleteNothing", {KeyDown(SDLK_DELETE)}, {}},
        KeyCase{"InsertHomeEndPageNothing",
                {KeyDown(SDLK_INSERT), KeyDown(SDLK_HOME), KeyDown(SDLK_END), KeyDown(SDLK_PAGEUP),
                 KeyDown(SDLK_PAGEDOWN)},
                {}},
        KeyCase{"KeyUpNothing", {KeyUp(SDLK_a)}, {}},
        KeyCase{"PointerMotionNothing", {OfType(SDL_MOUSEMOTION), OfType(SDL_MOUSEWHEEL)}, {}}),
    CaseName());

TEST(InputTranslator, AnyMouseButtonIsAClick) {
    // The left, middle and right buttons each give a click, each through a new translator.
    for (Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT}) {
        SDL_Event event = OfType(SDL_MOUSEBUTTONDOWN);
        event.button.button = button;
        InputTranslator translator;
        auto input = translator.Translate(event);
        ASSERT_TRUE(input.has_value()) << int(button);
        EXPECT_EQ(input->kind, InputEvent::Kind::Click);
    }
}

TEST(InputTranslator, ButtonReleaseIsNoSecondClick) {
    InputTranslator translator;
    // Only presses count, so a press and its release make one click.
    EXPECT_FALSE(translator.Translate(OfType(SDL_MOUSEBUTTONUP)).has_value());
}

TEST(InputTranslator, QuitAndWindowCloseAreCloseRequests) {
    InputTranslator translator;
    auto quit = translator.Translate(OfType(SDL_QUIT));
    ASSERT_TRUE(quit.has_value());
    EXPECT_EQ(quit->kind, InputEvent::Kind::Close);
    // fromSession is true for an SDL quit and false for a window's close; the runtime tests turn
    // these into unload modes 2 and 0.
    EXPECT_TRUE(quit->fromSession);

    auto close = translator.Translate(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    ASSERT_TRUE(close.has_value());
    EXPECT_EQ(close->kind, InputEvent::Kind::Close);
    EXPECT_FALSE(close->fromSession);

    // Other window events, such as exposure or loss of focus, give nothing.
    EXPECT_FALSE(translator.Translate(WindowEvent(SDL_WINDOWEVENT_EXPOSED)).has_value());
    EXPECT_FALSE(translator.Translate(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)).has_value());
}

}  // namespace
}  // namespace quirandel
