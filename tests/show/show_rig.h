// The whole show on the virtual backend: a small virtual screen, a virtual
// clock, scripted input, and a record of the procedures the form entered.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/raster/runtime.h"
#include "platform/virtual/virtual_backend.h"
#include "show/form1.h"

namespace quirandel::testing {

inline VirtualScreen SmallScreen(int width = 320, int height = 240) {
    VirtualScreen screen;
    screen.width = width;
    screen.height = height;
    screen.programFolder = std::string("/nonexistent/quirandel");
    screen.lookUp = [](const std::string&) { return FileLookup::NoFile; };
    return screen;
}

// Keeps the name of every procedure entered and lets a test look at the
// fields at that moment.
class EntryLog : public EntryObserver {
  public:
    std::vector<std::string> procs;
    std::function<void(const char*, const Form1&)> onEntry;

    void Entered(const char* proc, const Form1& form) override {
        procs.emplace_back(proc);
        if (onEntry) onEntry(proc, form);
    }
    int Count(const std::string& proc) const {
        int n = 0;
        for (const auto& p : procs)
            n += p == proc;
        return n;
    }
};

class ShowRig {
  public:
    explicit ShowRig(VirtualScreen screen = SmallScreen())
        : backend(std::move(screen)), runtime(backend, nullptr), form(runtime, runtime) {
        form.SetEntryObserver(&log);
    }

    // Runs the show until it ends itself or the virtual clock reaches
    // `stopMs`; returns true when it ended through its exit steps.
    bool RunUntil(std::int64_t stopMs) {
        backend.StopAt(stopMs);
        try {
            runtime.Run(form);
        } catch (const VirtualStop&) {
            return false;
        }
        return true;
    }

    std::uint32_t Pixel(int x, int y) const { return runtime.Screen().At(x, y); }

    VirtualBackend backend;
    RasterRuntime runtime;
    Form1 form;
    EntryLog log;
};

}  // namespace quirandel::testing
