// Which X key symbols give a character, for key presses seen as raw device
// events (no text, no modifier state): the same set as the SDL key
// translation, printable keys, Enter, Escape, Backspace and Tab, nothing
// with Alt held.
#pragma once

#include <optional>

namespace quirandel {

// The character code of a key symbol (Latin-1 or the Unicode code point it
// names; the legacy national sets give their key symbol; 13 for either
// Enter), or nothing for keys that type nothing: arrows, function and
// keypad keys, modifiers, dead keys, Delete.
std::optional<int> CharacterOfKeysym(unsigned long keysym, bool altHeld);

// Alt and Meta, whose state raw events do not carry.
bool IsAltKeysym(unsigned long keysym);

}  // namespace quirandel
