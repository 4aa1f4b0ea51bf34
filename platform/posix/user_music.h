// Where the show's music is found on a Linux desktop. The show names
// qr-bgm.wav beside the program, and that place stays first; but an
// installed program's folder (/usr/bin) is not the user's to write, so
// where nothing is there the same name in the user's configuration folder
// is played instead. The display program plays only what it is given and
// does not use this.
#pragma once

#include <string>

namespace quirandel {

// "<config>/quirandel", where <config> is `xdgConfigHome` when it is an
// absolute path (the base-directory rule: a relative one is ignored), else
// "<home>/.config"; empty when neither gives an absolute folder.
std::string ChooseUserMusicFolder(const char* xdgConfigHome, const std::string& home);

// The file to play when the show asks for `besideProgram`: that file unless
// nothing is there (a missing name, a folder, anything not a regular
// file), then the file of the same name in this user's music folder if it
// is a regular file. A lookup that fails keeps the first place.
std::string UserMusicFile(const std::string& besideProgram);

}  // namespace quirandel
