#include "wizard/app/ui/GtkBackendLoader.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/process/ProcessEntry.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "wizard/app/ui/GtkBackendModule.h"
#include "wizard/app/ui/IUiBackend.h"

namespace ui {

namespace {

std::atomic<GtkDisplayWasLostFunction> gDisplayWasLost{nullptr};

bool isSet(const char* value)
{
    return value != nullptr && *value != '\0';
}

// The module's start, loaded once per process; nullptr when it cannot be
// loaded. The module stays loaded for the life of the process: GTK cannot be
// unloaded.
StartGtkBackendFunction loadedModule()
{
    static std::once_flag loading;
    static StartGtkBackendFunction start = nullptr;
    std::call_once(loading, [] {
        const std::string path =
            (std::filesystem::path(platform::process::currentExecutablePath()).parent_path() / QV_GTK_BACKEND_MODULE)
                .string();
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module) {
            start = reinterpret_cast<StartGtkBackendFunction>(::dlsym(module, kStartGtkBackendSymbol));
            gDisplayWasLost = reinterpret_cast<GtkDisplayWasLostFunction>(::dlsym(module, kGtkDisplayWasLostSymbol));
        }
        if (!start || !gDisplayWasLost) {
            start = nullptr;
            const char* error = ::dlerror();
            const std::string reason = error ? error : path;
            QvDebug::logMessage(3, nullptr, nullptr, u"The display's user interface could not be loaded: %S",
                                reason.c_str());
        }
    });
    return start;
}

}  // namespace

bool displayMayBeReached(const std::function<const char*(const char* name)>& variable,
                         const std::function<bool(const std::string& path)>& exists)
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "GDK_BACKEND"}) {
        if (isSet(variable(name))) return true;
    }
    const char* runtimeFolder = variable("XDG_RUNTIME_DIR");
    return isSet(runtimeFolder) && exists(std::string(runtimeFolder) + "/wayland-0");
}

std::unique_ptr<IUiBackend> startGtkBackend()
{
    const bool mayBeReached = displayMayBeReached([](const char* name) { return std::getenv(name); },
                                                  [](const std::string& path) {
                                                      std::error_code ignored;
                                                      return std::filesystem::exists(path, ignored);
                                                  });
    if (!mayBeReached) return nullptr;
    const StartGtkBackendFunction start = loadedModule();
    return std::unique_ptr<IUiBackend>(start ? start() : nullptr);
}

bool gtkDisplayWasLost()
{
    const GtkDisplayWasLostFunction wasLost = gDisplayWasLost;
    return wasLost && wasLost();
}

}  // namespace ui
