// SDL2_mixer, and SDL2 under it, loaded when there is music to play.
// Linked in, SDL, the mixer and the codec and sound-server libraries they
// bring cost every start tens of milliseconds of dynamic loading and a few
// megabytes, and most shows have no music file; on X11 the show's window
// needs no SDL at all.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

namespace quirandel {

// The few mixer and SDL functions the music needs.
struct MixerLibrary {
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_RWFromFP) RWFromFP;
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
