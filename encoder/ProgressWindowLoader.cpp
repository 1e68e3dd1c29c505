// The progress window lives in a module of its own beside this one: the window
// libraries are loaded only when a program with a window asks for progress,
// so a job run from the terminal starts without them.
#include "encoder/Progress.h"
#include "platform/FileNameParts.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace rendrel {

namespace {

constexpr const char* kWindowModule = "rendrel-window.so";
constexpr const char* kWindowFactory = "RendrelMakeProgressWindow";

using WindowFactory = ProgressSink* (*)(void*);

/// The window module's factory, loaded once and kept for the life of the
/// process (windows it made may still be on screen when a job ends); null
/// when it cannot be loaded.
WindowFactory LoadWindowFactory()
{
    static WindowFactory factory = [] () -> WindowFactory {
        Dl_info self{};
        if (dladdr(reinterpret_cast<void*>(&LoadWindowFactory), &self) == 0 || self.dli_fname == nullptr) {
            std::fprintf(stderr, "rendrel: cannot find where the encoder module lies\n");
            return nullptr;
        }
        std::string path = self.dli_fname;
        path = FolderPart(path) + kWindowModule;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            std::fprintf(stderr, "rendrel: no progress window: %s\n", dlerror());
            return nullptr;
        }
        auto* made = reinterpret_cast<WindowFactory>(dlsym(module, kWindowFactory));
        if (made == nullptr)
            std::fprintf(stderr, "rendrel: no progress window: %s has no %s\n", path.c_str(), kWindowFactory);
        return made;
    }();
    return factory;
}

} // namespace

std::unique_ptr<ProgressSink> MakeProgressWindow(void* frameWindow)
{
    if (frameWindow != nullptr) {
        if (WindowFactory factory = LoadWindowFactory()) {
            if (ProgressSink* window = factory(frameWindow))
                return std::unique_ptr<ProgressSink>(window);
        }
    }
    return MakeTerminalProgress();
}

} // namespace rendrel
