// Turns SDL's events into the run time's input: a click, a key that yields a
// character, or a close request. Pure apart from the little it must remember
// to count one physical key press once, so it runs without a display.
#pragma once

#include <SDL.h>

#include <optional>

#include "platform/raster/backend.h"

namespace quirandel {

class InputTranslator {
  public:
    // The input `event` stands for, or nothing when it means nothing to the
    // show (pointer motion, arrows, function keys, lone modifiers, ...).
    std::optional<InputEvent> Translate(const SDL_Event& event);

  private:
    std::optional<InputEvent> FromKeyDown(const SDL_KeyboardEvent& key);
    std::optional<InputEvent> FromTextInput(const SDL_TextInputEvent& text);

    // A printable key's KEYDOWN is followed by a TEXTINPUT with the same
    // character; this swallows that second report.
    bool textFollows_ = false;
};

// The character a key press yields, or nothing when the key yields none.
std::optional<int> CharacterOfKey(SDL_Keycode sym, Uint16 mod);

}  // namespace quirandel
