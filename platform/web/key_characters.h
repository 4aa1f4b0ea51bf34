// Which browser key presses are the show's character keys, and the
// character each yields. Pure, so it is tested without a browser.
#pragma once

#include <optional>
#include <string>

namespace quirandel {

// A keydown as the page saw it: KeyboardEvent.key (UTF-8) and the modifiers
// held, AltGr already taken out of Ctrl and Alt (it types characters).
struct BrowserKey {
    std::string key;
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
};

// The character the key yields, or nothing when it yields none: arrows,
// function keys, Delete, lone modifiers, dead keys and anything with Alt or
// the system key (Command, Windows) held.
std::optional<int> CharacterOfBrowserKey(const BrowserKey& press);

}  // namespace quirandel
