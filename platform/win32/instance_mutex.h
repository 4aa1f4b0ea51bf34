// One running copy per session: a named mutex in the session's namespace.
// The system releases it with the process however that ends, so a crashed
// copy never blocks the next start.
#pragma once

#include <string>

namespace quirandel {

class InstanceMutex {
  public:
    enum class Outcome {
        Acquired,       // this process holds it now
        HeldElsewhere,  // another process made it first
        Unavailable,    // it could not be made at all: the show runs as if alone
    };

    // `name` without a namespace: "Local\" is put before it.
    explicit InstanceMutex(std::wstring name) : name_(std::move(name)) {}
    ~InstanceMutex();
    InstanceMutex(const InstanceMutex&) = delete;
    InstanceMutex& operator=(const InstanceMutex&) = delete;

    // Tries once; later calls return the first outcome.
    Outcome Acquire();

  private:
    std::wstring name_;
    void* handle_ = nullptr;
    bool tried_ = false;
    Outcome outcome_ = Outcome::Unavailable;
};

// The name every copy of the show uses.
constexpr const wchar_t* kShowMutexName = L"QUIRANDEL.Show";

}  // namespace quirandel
