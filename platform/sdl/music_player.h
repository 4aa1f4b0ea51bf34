#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/sdl/mixer_library.h"
#include "platform/sdl/music_file.h"

namespace quirandel {

// The music, on SDL2_mixer. The device is opened, and music files loaded,
// on a sound thread of its own: a sound server that takes the connection
// and never answers holds the opener for half a minute, a file may take a
// while to read and decode, and neither the show nor its end may wait for
// that. The mixer itself is loaded there too, only once there is music to
// play.
class MusicPlayer {
  public:
    // Asks for the music and returns at once. The first request starts the
    // sound thread, which opens the device and then loads and starts
    // whatever is asked for last.
    static void Play(const std::shared_ptr<MusicPlayer>& player, const std::string& path,
                     bool loop);
    // Halts at once; no music starts after this, neither from a device still
    // being opened nor from a file still being loaded.
    void Stop();
    // Stops the music and lets the device go; false while the sound thread
    // is opening the device or loading a file, which cannot be called off.
    bool Close();
    // For a sound thread still busy when the process ends: it keeps the
    // player alive and finishes, or not, on its own.
    void LeaveOpenerBehind();

  private:
    struct Request {
        std::string path;
        bool loop = false;
    };
    // What a file loaded as: at most one of the two; neither is silence.
    struct Sound {
        Mix_Music* music = nullptr;
        Mix_Chunk* chunk = nullptr;
    };
    enum class Device { Untried, Opening, Open, Unavailable };

    static void RunSoundThread(const std::shared_ptr<MusicPlayer>& player);
    void ServeRequests(std::unique_lock<std::mutex>& lock);
    Sound Load(const std::string& path) const;
    void Free(const Sound& sound) const;
    void StartLocked(const Sound& sound, bool loop);
    void HaltLocked();

    std::mutex mutex_;  // guards everything below
    std::condition_variable requested_;
    std::thread soundThread_;
    Device device_ = Device::Untried;
    bool loading_ = false;
    bool closing_ = false;
    std::optional<Request> pending_;  // taken by the sound thread once it is free
    // Counts Play, Stop and Close: a file loaded for an earlier count is
    // dropped, not played.
    std::uint64_t requestCount_ = 0;
    const MixerLibrary* mixer_ = nullptr;  // set while the device is open
    SampleFormat deviceFormat_;
    Sound playing_;
};

}  // namespace quirandel
