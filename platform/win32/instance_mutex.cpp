#include "platform/win32/instance_mutex.h"

#include <windows.h>

namespace quirandel {

InstanceMutex::~InstanceMutex() {
    if (handle_ != nullptr) CloseHandle(handle_);
}

InstanceMutex::Outcome InstanceMutex::Acquire() {
    if (tried_) return outcome_;
    tried_ = true;
    const std::wstring name = L"Local\\" + name_;
    handle_ = CreateMutexW(nullptr, TRUE, name.c_str());
    const DWORD error = GetLastError();
    if (handle_ == nullptr) {
        // A mutex of that name that we may not open is held by someone else's
        // copy in this session (or a squatter): either way, not us.
        return outcome_ =
                   error == ERROR_ACCESS_DENIED ? Outcome::HeldElsewhere : Outcome::Unavailable;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(handle_);
        handle_ = nullptr;
        return outcome_ = Outcome::HeldElsewhere;
    }
    return outcome_ = Outcome::Acquired;
}

}  // namespace quirandel
