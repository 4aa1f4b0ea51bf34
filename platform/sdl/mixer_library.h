// SDL2_mixer, loaded when there is music to play. Linked in, the mixer and
// the codec and sound-server libraries it brings cost every start about
// 30 ms of dynamic loading and a few megabytes, and most shows have no
// music file.
#pragma once

#include <SDL_mixer.h>

namespace quirandel {

// The few mixer functions the music needs.
struct MixerLibrary {
    decltype(&Mix_OpenAudio) OpenAudio;
    decltype(&Mix_CloseAudio) CloseAudio;
    decltype(&Mix_QuerySpec) QuerySpec;
    decltype(&Mix_LoadMUS_RW) LoadMUS_RW;
    decltype(&Mix_PlayMusic) PlayMusic;
    decltype(&Mix_HaltMusic) HaltMusic;
    decltype(&Mix_FreeMusic) FreeMusic;
    decltype(&Mix_LoadWAV_RW) LoadWAV_RW;
    decltype(&Mix_PlayChannelTimed) PlayChannelTimed;
    decltype(&Mix_HaltChannel) HaltChannel;
    decltype(&Mix_FreeChunk) FreeChunk;
};

// Loads the mixer on first use (thread-safe) and keeps it for the life of
// the process; null when it or one of its functions is missing: silence.
const MixerLibrary* LoadMixerLibrary();

}  // namespace quirandel
