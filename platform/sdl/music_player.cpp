#include "platform/sdl/music_player.h"

#include <SDL.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#ifdef QUIRANDEL_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace quirandel {
namespace {

#ifdef QUIRANDEL_HAVE_ALSA
// alsa-lib reports a missing sound card on stderr, line after line; no
// sound card only means silence here.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
#endif

// Opens a regular file for reading without ever blocking on a FIFO or a
// device that was put at the path after it was looked up.
SDL_RWops* OpenRegularFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromFP(file, SDL_TRUE);
    if (rw == nullptr) std::fclose(file);
    return rw;
}

}  // namespace

void MusicPlayer::Play(const std::shared_ptr<MusicPlayer>& player, const std::string& path,
                       bool loop) {
    std::lock_guard<std::mutex> lock(player->mutex_);
    player->HaltLocked();
    player->pending_.reset();
    const Request request{path, loop};
    if (player->open_) {
        player->PlayLocked(request);
        return;
    }
    if (player->opening_) {
        player->pending_ = request;
        return;
    }
    if (player->tried_) return;  // no device: silence
    player->tried_ = true;
    try {
        player->opener_ = std::thread(&MusicPlayer::OpenAndPlay, player);
    } catch (const std::system_error&) {
        return;  // no thread to spare: silence
    }
    player->opening_ = true;
    player->pending_ = request;
}

void MusicPlayer::OpenAndPlay(const std::shared_ptr<MusicPlayer>& player) {
#ifdef QUIRANDEL_HAVE_ALSA
    snd_lib_error_set_handler(IgnoreAlsaError);
#endif
    bool open = false;
    const MixerLibrary* mixer = LoadMixerLibrary();
    // On its own: no sound card must not cost the picture.
    if (mixer != nullptr && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        open = mixer->OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) == 0;
        if (!open) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::lock_guard<std::mutex> lock(player->mutex_);
    player->opening_ = false;
    player->open_ = open;
    if (open) player->mixer_ = mixer;
    // Nothing is pending once the music has been stopped.
    if (open && player->pending_) player->PlayLocked(*player->pending_);
    player->pending_.reset();
}

void MusicPlayer::PlayLocked(const Request& request) {
    const int loops = request.loop ? -1 : 0;
    // Streamed: a PCM wave loops without a gap.
    if (SDL_RWops* rw = OpenRegularFile(request.path)) {
        music_ = mixer_->LoadMUS_RW(rw, SDL_TRUE);
        if (music_ != nullptr && mixer_->PlayMusic(music_, loops) == 0) return;
        HaltLocked();
    }
    // Decoded whole: the mixer's streaming reader rejects ADPCM waves.
    if (SDL_RWops* rw = OpenRegularFile(request.path)) {
        chunk_ = mixer_->LoadWAV_RW(rw, SDL_TRUE);
        if (chunk_ != nullptr) mixer_->PlayChannelTimed(-1, chunk_, loops, -1);
    }
}

// The mixer takes the audio lock, so nothing more is mixed once it returns.
void MusicPlayer::HaltLocked() {
    if (!open_) return;
    mixer_->HaltMusic();
    mixer_->HaltChannel(-1);
    if (music_ != nullptr) mixer_->FreeMusic(music_);
    if (chunk_ != nullptr) mixer_->FreeChunk(chunk_);
    music_ = nullptr;
    chunk_ = nullptr;
}

void MusicPlayer::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.reset();
    HaltLocked();
}

bool MusicPlayer::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.reset();
        HaltLocked();
        if (opening_) return false;
    }
    // The opener, if there was one, has returned or is about to.
    if (opener_.joinable()) opener_.join();
    if (open_) {
        mixer_->CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        open_ = false;
    }
    return true;
}

void MusicPlayer::LeaveOpenerBehind() {
    if (opener_.joinable()) opener_.detach();
}

}  // namespace quirandel
