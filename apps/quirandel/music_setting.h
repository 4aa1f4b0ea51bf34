// The screen saver's one setting: a wave file of the user's, played by the
// show and the screen saver when there is no qr-bgm.wav beside the program.
// Kept for the user as the value "Music" of HKCU\Software\QUIRANDEL.
#pragma once

#include <optional>
#include <string>

namespace quirandel {

// The file chosen, nothing when none is.
std::optional<std::wstring> ChosenMusic();
bool ChooseMusic(const std::wstring& path);
// No file chosen any more; true when none is.
bool ForgetMusic();

}  // namespace quirandel
