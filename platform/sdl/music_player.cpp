#include "platform/sdl/music_player.h"

#include "platform/posix/address_space.h"

#include <SDL.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include <dlfcn.h>

namespace quirandel {
namespace {

// alsa-lib reports a missing sound card on stderr, line after line; no
// sound card only means silence here. It is looked up rather than linked:
// the mixer brings it, and a show without music loads neither.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietenAlsa() {
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(ErrorHandler);
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return;
    // Never closed: the handler stays set for the life of the process.
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
        set(IgnoreAlsaError);
    }
}

// Opens a regular file for reading without ever blocking on a FIFO or a
// device that was put at the path after it was looked up; -1 if none.
int OpenRegularFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A reader for the mixer, from the start of the file open as `fd`: the very
// file that was inspected, whatever is put at its path meanwhile. The
// mixer closes it.
SDL_RWops* ReaderFromStart(const MixerLibrary& mixer, int fd) {
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return nullptr;
    FILE* file = lseek(copy, 0, SEEK_SET) == 0 ? fdopen(copy, "rb") : nullptr;
    if (file == nullptr) {
        close(copy);
        return nullptr;
    }
    SDL_RWops* rw = mixer.RWFromFP(file, SDL_TRUE);
    if (rw == nullptr) std::fclose(file);
    return rw;
}

// What loading SDL, the mixer and the sound system's libraries and opening
// the device map: libraries that abort or crash when an allocation fails.
constexpr std::uint64_t kSoundNeeds = std::uint64_t(48) << 20;

// Opens the device; the mixer when it is open, else null: silence.
const MixerLibrary* OpenDevice() {
    if (!AddressSpaceFor(kSoundNeeds)) {
        std::fputs("quirandel: too little memory for the music; the show goes on without it\n",
                   stderr);
        return nullptr;
    }
    QuietenAlsa();
    const MixerLibrary* mixer = LoadMixerLibrary();
    // On its own: no sound card must not cost the picture.
    if (mixer == nullptr || mixer->InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    if (mixer->OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) == 0) return mixer;
    mixer->QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
}

SampleFormat FormatOf(const MixerLibrary& mixer) {
    SampleFormat format;
    Uint16 sampleFormat = 0;
    mixer.QuerySpec(&format.rate, &sampleFormat, &format.channels);
    format.bytesPerSample = SDL_AUDIO_BITSIZE(sampleFormat) / 8;
    return format;
}

}  // namespace

void MusicPlayer::Play(const std::shared_ptr<MusicPlayer>& player, const std::string& path,
                       bool loop) {
    std::lock_guard<std::mutex> lock(player->mutex_);
    if (player->closing_) return;
    player->HaltLocked();
    ++player->requestCount_;
    player->pending_ = Request{path, loop};
    switch (player->device_) {
        case Device::Opening:
        case Device::Open:
            player->requested_.notify_one();
            return;
        case Device::Unavailable:
            player->pending_.reset();  // no device: silence
            return;
        case Device::Untried:
            break;
    }
    try {
        player->soundThread_ = std::thread(&MusicPlayer::RunSoundThread, player);
        player->device_ = Device::Opening;
    } catch (const std::system_error&) {
        player->device_ = Device::Unavailable;  // no thread to spare: silence
        player->pending_.reset();
    }
}

void MusicPlayer::RunSoundThread(const std::shared_ptr<MusicPlayer>& player) {
    const MixerLibrary* mixer = OpenDevice();
    std::unique_lock<std::mutex> lock(player->mutex_);
    if (mixer == nullptr) {
        player->device_ = Device::Unavailable;
        player->pending_.reset();
        return;
    }
    player->device_ = Device::Open;
    player->mixer_ = mixer;
    player->deviceFormat_ = FormatOf(*mixer);
    player->ServeRequests(lock);
}

// Loads what is asked for, one request at a time, with the lock let go: a
// stop or the end of the show never waits for a file being read.
void MusicPlayer::ServeRequests(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        requested_.wait(lock, [this] { return closing_ || pending_.has_value(); });
        if (closing_) return;
        const Request request = std::move(*pending_);
        pending_.reset();
        const std::uint64_t count = requestCount_;
        loading_ = true;
        lock.unlock();
        const Sound sound = Load(request.path);
        lock.lock();
        loading_ = false;
        if (count == requestCount_) {
            StartLocked(sound, request.loop);
        } else {
            Free(sound);  // stopped or asked for again meanwhile
        }
    }
}

// Streamed where the mixer can (a PCM wave loops without a gap); decoded
// whole where it cannot (ADPCM waves), when that stays within bounds.
MusicPlayer::Sound MusicPlayer::Load(const std::string& path) const {
    const int fd = OpenRegularFile(path);
    if (fd < 0) return {};
    const MusicFileUse use = InspectMusicFile(fd, deviceFormat_);
    Sound sound;
    if (use.stream) {
        if (SDL_RWops* rw = ReaderFromStart(*mixer_, fd))
            sound.music = mixer_->LoadMUS_RW(rw, SDL_TRUE);
    }
    if (sound.music == nullptr && use.decodeWhole) {
        if (SDL_RWops* rw = ReaderFromStart(*mixer_, fd))
            sound.chunk = mixer_->LoadWAV_RW(rw, SDL_TRUE);
    }
    close(fd);
    return sound;
}

void MusicPlayer::Free(const Sound& sound) const {
    if (sound.music != nullptr) mixer_->FreeMusic(sound.music);
    if (sound.chunk != nullptr) mixer_->FreeChunk(sound.chunk);
}

void MusicPlayer::StartLocked(const Sound& sound, bool loop) {
    const int loops = loop ? -1 : 0;
    const bool started =
        (sound.music != nullptr && mixer_->PlayMusic(sound.music, loops) == 0) ||
        (sound.chunk != nullptr && mixer_->PlayChannelTimed(-1, sound.chunk, loops, -1) >= 0);
    if (started) {
        playing_ = sound;
    } else {
        Free(sound);
    }
}

// The mixer takes the audio lock, so nothing more is mixed once it returns.
void MusicPlayer::HaltLocked() {
    if (device_ != Device::Open) return;
    mixer_->HaltMusic();
    mixer_->HaltChannel(-1);
    Free(playing_);
    playing_ = {};
}

void MusicPlayer::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.reset();
    ++requestCount_;
    HaltLocked();
}

bool MusicPlayer::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        pending_.reset();
        ++requestCount_;
        HaltLocked();
        if (device_ == Device::Opening || loading_) return false;
    }
    // The sound thread, if there was one, waits for a request or has ended.
    requested_.notify_all();
    if (soundThread_.joinable()) soundThread_.join();
    if (device_ == Device::Open) {
        mixer_->CloseAudio();
        mixer_->QuitSubSystem(SDL_INIT_AUDIO);
        device_ = Device::Unavailable;
    }
    return true;
}

void MusicPlayer::LeaveOpenerBehind() {
    if (soundThread_.joinable()) soundThread_.detach();
}

}  // namespace quirandel
