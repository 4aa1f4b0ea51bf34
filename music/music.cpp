// The optional background music: qr-bgm.wav from the program's folder,
// looping for the whole show. Every step runs with errors ignored; the error
// status decides at the end whether the exit must stop the music.
#include <string>

#include "show/form1.h"
#include "show/poison.h"  // last: see the header

namespace quirandel {

namespace {

constexpr const char* kMusicFile = "qr-bgm.wav";

}  // namespace

void Form1::StartMusic() {
    Entered("StartMusic");
    rt_.ClearError();
    std::string folder = rt_.ProgramFolder();
    // The root folder already ends in the separator.
    if (folder.empty() || folder.back() != '/') folder += '/';
    const std::string path = folder + kMusicFile;

    const Long statusBeforeLookup = rt_.ErrorStatus();
    const std::string found = rt_.LookUpFile(path);
    const bool lookupFailed = rt_.ErrorStatus() != statusBeforeLookup;
    // A lookup that fails counts as finding the file: the play request still
    // goes out, but the error it left keeps MusicOn at 0.
    if (found.empty() && !lookupFailed) return;

    // Plays in a loop and returns at once; whether it really plays is not
    // looked at.
    os_.sndPlaySoundA(path, SND_ASYNC | SND_LOOP | SND_FILENAME);
    if (rt_.ErrorStatus() == 0) MusicOn = 1;
}

}  // namespace quirandel
