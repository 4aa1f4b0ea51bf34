#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/sdl/mixer_library.h"

namespace quirandel {

// The music, on SDL2_mixer. The device is opened on a thread of its own: a
// sound server that takes the connection and never answers holds the opener
// for half a minute, and neither the show nor its end may wait for that.
// The mixer itself is loaded there too, only once there is music to play.
class MusicPlayer {
  public:
    // Asks for the music and returns at once. The first request opens the
    // device on the opener thread, which starts whatever is asked for by
    // the time the device is open.
    static void Play(const std::shared_ptr<MusicPlayer>& player, const std::string& path,
                     bool loop);
    // Halts at once; no music starts after this, even from a device still
    // being opened.
    void Stop();
    // Stops the music and lets the device go; false while the device is
    // still being opened, which cannot be called off.
    bool Close();
    // For a device still being opened when the process ends: the opener
    // keeps the player alive and finishes, or not, on its own.
    void LeaveOpenerBehind();

  private:
    struct Request {
        std::string path;
        bool loop = false;
    };
    static void OpenAndPlay(const std::shared_ptr<MusicPlayer>& player);
    void PlayLocked(const Request& request);
    void HaltLocked();

    std::mutex mutex_;  // guards everything below
    std::thread opener_;
    bool tried_ = false;
    bool opening_ = false;
    bool open_ = false;
    std::optional<Request> pending_;       // plays once the device is open
    const MixerLibrary* mixer_ = nullptr;  // set while open_
    Mix_Music* music_ = nullptr;
    Mix_Chunk* chunk_ = nullptr;
};

}  // namespace quirandel
