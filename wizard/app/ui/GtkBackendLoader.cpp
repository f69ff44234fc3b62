/*
 * Loads the GTK backend's module from beside the program with dlopen, at most once per process,
 * and starts it only when the environment suggests that a display can be reached. startGtkBackend
 * first checks displayMayBeReached against the real environment and filesystem; only then does
 * loadedModule resolve both entry points. The display-lost query is kept in an atomic, so
 * gtkDisplayWasLost reads it without going through the once_flag. When either symbol is missing,
 * neither is kept and the failure is logged once.
 */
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

// Set only after both symbols have resolved; it stays nullptr otherwise, so gtkDisplayWasLost
// answers false.
std::atomic<GtkDisplayWasLostFunction> gDisplayWasLost{nullptr};

bool isSet(const char* value)
{
    return value != nullptr && *value != '\0';
}

// The module's file beside the program; empty when the program's own path
// cannot be read (a bare name would make dlopen search the library path).
std::string modulePath()
{
    const std::filesystem::path program = platform::process::currentExecutablePath();
    // A path that cannot be read comes back non-absolute, so the empty answer makes loadedModule
    // skip dlopen.
    if (!program.is_absolute()) return {};
    return (program.parent_path() / QV_GTK_BACKEND_MODULE).string();
}

// The module's start, loaded once per process; nullptr when it cannot be
// loaded. The module stays loaded for the life of the process: GTK cannot be
// unloaded.
StartGtkBackendFunction loadedModule()
{
    static std::once_flag loading;
    static StartGtkBackendFunction start = nullptr;
    std::call_once(loading, [] {
        const std::string path = modulePath();
        // RTLD_NOW resolves every symbol at load time, so an unresolvable dependency fails here;
        // RTLD_LOCAL keeps the module's symbols out of the global namespace.
        void* module = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        const auto begin = module ? reinterpret_cast<StartGtkBackendFunction>(::dlsym(module, kStartGtkBackendSymbol))
                                  : nullptr;
        const auto wasLost =
            module ? reinterpret_cast<GtkDisplayWasLostFunction>(::dlsym(module, kGtkDisplayWasLostSymbol)) : nullptr;
        // Both entry points must be found; a module exporting only one of them is treated as not
        // loadable.
        if (begin && wasLost) {
            start = begin;
            gDisplayWasLost = wasLost;
            return;
        }
        // dlerror is read only when dlopen ran; with an empty path nothing was attempted, so the
        // fixed reason is logged instead.
        const char* error = module || !path.empty() ? ::dlerror() : nullptr;
        const std::string reason = error ? error : "the program's folder is unknown";
        QvDebug::logMessage(3, nullptr, nullptr, u"The display's user interface could not be loaded: %S",
                            reason.c_str());
    });
    return start;
}

}  // namespace

bool displayMayBeReached(const std::function<const char*(const char* name)>& variable,
                         const std::function<bool(const std::string& path)>& exists)
{
    // The first non-empty variable answers true, without looking at the Wayland socket.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "GDK_BACKEND"}) {
        if (isSet(variable(name))) return true;
    }
    const char* runtimeFolder = variable("XDG_RUNTIME_DIR");
    // Checks only that the socket path exists; for example, XDG_RUNTIME_DIR=/run/user/1000 tests
    // /run/user/1000/wayland-0.
    return isSet(runtimeFolder) && exists(std::string(runtimeFolder) + "/wayland-0");
}

std::unique_ptr<IUiBackend> startGtkBackend()
{
    const bool mayBeReached = displayMayBeReached([](const char* name) { return std::getenv(name); },
                                                  [](const std::string& path) {
                                                      std::error_code ignored;
                                                      // The error_code overload makes a permission or I/O
                                                      // error answer false instead of throwing.
                                                      return std::filesystem::exists(path, ignored);
                                                  });
    // Returning here keeps the module unloaded when no display is in sight.
    if (!mayBeReached) return nullptr;
    const StartGtkBackendFunction start = loadedModule();
    // start may return nullptr when GTK opens no display; otherwise ownership passes to the
    // unique_ptr.
    return std::unique_ptr<IUiBackend>(start ? start() : nullptr);
}

bool gtkDisplayWasLost()
{
    // Reads the atomic once, so the null check and the call use the same pointer.
    const GtkDisplayWasLostFunction wasLost = gDisplayWasLost;
    return wasLost && wasLost();
}

}  // namespace ui
