#pragma once
// The GTK backend is a module of its own beside the program, loaded only when
// a display may be reached: a start in a terminal then never maps GTK's
// libraries (some seventy) nor runs GTK's start.

#include <functional>
#include <memory>
#include <string>

namespace ui {

class IUiBackend;

// Whether GTK could find a display in an environment: an X display or a
// Wayland display named (DISPLAY, WAYLAND_DISPLAY, WAYLAND_SOCKET), a backend
// chosen (GDK_BACKEND), or Wayland's default socket (wayland-0 in
// XDG_RUNTIME_DIR, which GTK tries when WAYLAND_DISPLAY is not set). Empty
// values count as unset.
bool displayMayBeReached(const std::function<const char*(const char* name)>& variable,
                         const std::function<bool(const std::string& path)>& exists);

// The GTK backend started on the calling thread, or nullptr: no display may be
// reached (this process's environment), the module cannot be loaded (logged),
// or GTK opens no display.
std::unique_ptr<IUiBackend> startGtkBackend();

// Whether the GTK backend lost its display's connection in this process; false
// when the module was never loaded.
bool gtkDisplayWasLost();

}  // namespace ui
