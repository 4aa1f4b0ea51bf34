#include "platform/sdl/input_translation.h"

namespace quirandel {
namespace {

constexpr int kEnter = 13;
constexpr int kFirstControlLetter = 1;  // Ctrl+A

bool IsPrintable(SDL_Keycode sym) {
    return sym >= SDLK_SPACE && sym != SDLK_DELETE;
}

bool IsLetter(SDL_Keycode sym) {
    return sym >= SDLK_a && sym <= SDLK_z;
}

InputEvent KeyEvent(int character) {
    InputEvent event;
    event.kind = InputEvent::Kind::Key;
    event.character = character;
    return event;
}

InputEvent CloseEvent(bool fromSession) {
    InputEvent event;
    event.kind = InputEvent::Kind::Close;
    event.fromSession = fromSession;
    return event;
}

// The first code point of UTF-8 text; 0 when there is none.
int FirstCodePoint(const char* text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    if (s[0] < 0x80) return s[0];
    int length = s[0] >= 0xF0 ? 4 : s[0] >= 0xE0 ? 3 : 2;
    int code = s[0] & (0x3F >> (length - 1));
    for (int i = 1; i < length && (s[i] & 0xC0) == 0x80; ++i)
        code = (code << 6) | (s[i] & 0x3F);
    return code;
}

}  // namespace

std::optional<int> CharacterOfKey(SDL_Keycode sym, Uint16 mod) {
    if ((mod & KMOD_ALT) != 0) return std::nullopt;
    if (sym == SDLK_KP_ENTER) return kEnter;
    // Keys without a character (arrows, F-keys, Insert, Home, modifiers...)
    // carry the scancode mask; Delete is the one exception with a code.
    if ((sym & SDLK_SCANCODE_MASK) != 0 || sym == SDLK_DELETE || sym == SDLK_UNKNOWN) {
        return std::nullopt;
    }
    if (IsLetter(sym) && (mod & KMOD_CTRL) != 0) return kFirstControlLetter + (sym - SDLK_a);
    if (IsLetter(sym) && (((mod & KMOD_SHIFT) != 0) != ((mod & KMOD_CAPS) != 0))) {
        return sym - SDLK_a + 'A';
    }
    return sym;
}

std::optional<InputEvent> InputTranslator::Translate(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN: {
            InputEvent click;
            click.kind = InputEvent::Kind::Click;
            return click;
        }
        case SDL_KEYDOWN:
            return FromKeyDown(event.key);
        case SDL_TEXTINPUT:
            return FromTextInput(event.text);
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) return CloseEvent(false);
            return std::nullopt;
        case SDL_QUIT:
            // SDL raises it for SIGINT and SIGTERM as well as for the last
            // window closing; the window's own close arrives separately.
            return CloseEvent(true);
        default:
            return std::nullopt;
    }
}

std::optional<InputEvent> InputTranslator::FromKeyDown(const SDL_KeyboardEvent& key) {
    const SDL_Keycode sym = key.keysym.sym;
    const Uint16 mod = key.keysym.mod;
    // Printable keys are echoed as text (with Alt or Ctrl held they may or
    // may not be); whatever follows belongs to this press.
    textFollows_ = IsPrintable(sym) && (sym & SDLK_SCANCODE_MASK) == 0;
    if (key.repeat != 0) return std::nullopt;
    const std::optional<int> character = CharacterOfKey(sym, mod);
    if (!character) return std::nullopt;
    return KeyEvent(*character);
}

std::optional<InputEvent> InputTranslator::FromTextInput(const SDL_TextInputEvent& text) {
    if (textFollows_) {
        textFollows_ = false;
        return std::nullopt;
    }
    // Text without its own key press: a composed character or a keypad
    // digit.
    const int character = FirstCodePoint(text.text);
    if (character == 0) return std::nullopt;
    return KeyEvent(character);
}

}  // namespace quirandel
