/*
 * Loads the mixer library at run time and fills a MixerLibrary with its SDL and mixer function
 * pointers. Open resolves each name in turn and gives nothing at the first one missing.
 * LoadMixerLibrary runs Open once and hands every caller the same pointer, or null.
 */
#include "platform/sdl/mixer_library.h"

#include <dlfcn.h>

#include <optional>

namespace quirandel {
namespace {

constexpr const char* kMixerSoname = "libSDL2_mixer-2.0.so.0";

template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

std::optional<MixerLibrary> Open() {
    // RTLD_NOW binds every symbol now, so a missing dependency fails here rather than during
    // playback; RTLD_LOCAL keeps its symbols from binding later libraries.
    void* library = dlopen(kMixerSoname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    // Value-initialised: every pointer starts null.
    MixerLibrary mixer{};
    // SDL's own functions come through the mixer, which depends on SDL.
    const bool complete = Resolve(library, "SDL_InitSubSystem", mixer.InitSubSystem) &&
                          Resolve(library, "SDL_QuitSubSystem", mixer.QuitSubSystem) &&
                          Resolve(library, "SDL_RWFromFP", mixer.RWFromFP) &&
                          Resolve(library, "Mix_OpenAudio", mixer.OpenAudio) &&
                          Resolve(library, "Mix_CloseAudio", mixer.CloseAudio) &&
                          Resolve(library, "Mix_QuerySpec", mixer.QuerySpec) &&
                          Resolve(library, "Mix_LoadMUS_RW", mixer.LoadMUS_RW) &&
                          Resolve(library, "Mix_PlayMusic", mixer.PlayMusic) &&
                          Resolve(library, "Mix_HaltMusic", mixer.HaltMusic) &&
                          Resolve(library, "Mix_FreeMusic", mixer.FreeMusic) &&
                          Resolve(library, "Mix_LoadWAV_RW", mixer.LoadWAV_RW) &&
                          Resolve(library, "Mix_PlayChannelTimed", mixer.PlayChannelTimed) &&
                          Resolve(library, "Mix_HaltChannel", mixer.HaltChannel) &&
                          Resolve(library, "Mix_FreeChunk", mixer.FreeChunk);
    // Never closed: the sound thread may still run the mixer's code when
    // the process ends.
    if (!complete) return std::nullopt;
    return mixer;
}

}  // namespace

const MixerLibrary* LoadMixerLibrary() {
    // Initialised once, even across threads; a failed load is remembered too, so later calls never
    // retry dlopen.
    static const std::optional<MixerLibrary> mixer = Open();
    return mixer ? &*mixer : nullptr;
}

}  // namespace quirandel
